// Deterministic seed content, written by us: categories, examinations,
// courses, chapters, papers, questions, offers, menus, users and orders.
#pragma once

#include "api.h"
#include "store.h"

#include <string>

namespace kavio::service {

// Seeds an empty database (and its pictures); does nothing when the seed is
// already there. `reset` drops everything first.
void seed_if_needed(Store& store, const std::string& data_dir, bool reset);

// Rich text in the seed may name the service's own origin with the
// placeholders "{origin}" (http://127.0.0.1:PORT) and "{origin_localhost}"
// (http://localhost:PORT), so absolute picture addresses follow --port.
// Every endpoint that hands out seeded rich text passes it through here.
std::string expand_origins(const std::string& text, const ServiceConfig& config);

// Question seeding, in seed_questions.cpp: fills `questions` for every leaf
// chapter and paper; gives the number of questions written.
int seed_questions(Store& store);

// Seeds the discussion of the first questions when it is empty: comments
// and replies from several learners, enough to fill more than one page.
// In seed_discussion.cpp.
void prepare_discussion_store(Store& store);

// The picture files the seed refers to.
void write_seed_pictures(const std::string& data_dir);

}  // namespace kavio::service
