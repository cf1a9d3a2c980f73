// Progress figures and ownership shared by the home and catalogue handlers.
#pragma once

#include "api.h"
#include "store_catalogue.h"

namespace kavio::service {

Progress chapter_progress(Service& service, std::int64_t uid, std::int64_t chapter_id);  // whole subtree
Progress course_progress(Service& service, std::int64_t uid, std::int64_t course_id);
Progress paper_progress(Service& service, std::int64_t uid, std::int64_t paper_id);
bool owns_examination(Service& service, std::int64_t uid, std::int64_t exam);

// The question-bank cards of an examination (home page and question-banks page).
nlohmann::json exam_menu_cards(Service& service, const Caller& caller, std::int64_t examination_id);

// The purchase page of a product.
std::string buy_url(std::int64_t product_id);

}  // namespace kavio::service
