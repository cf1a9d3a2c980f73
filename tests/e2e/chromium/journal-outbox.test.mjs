// Kept answers through a learner's ordinary day, in Chromium through the
// real relay and stand-in service: answers kept while the service is away
// meet an expired session on its return and leave, once and in order, with
// the session of the same account's next sign-in; answers waiting at a
// sign-out are neither sent nor shown while another account works, and
// leave when their own account comes back. The service's request log and
// database say what arrived, under which session.
import { test } from "node:test";
import assert from "node:assert/strict";
import { useStack, serviceSql } from "../lib/stack.mjs";
import { launchBrowser, openClient } from "../lib/browser.mjs";
import { guestSession, signedInSession } from "../lib/session.mjs";
import {
  LOGIN_HASH,
  phoneConfirms,
  phoneScans,
  tokenOfQrImage,
  isSignedInSid,
} from "../lib/signin.mjs";
import { shoot, stored } from "../lib/scenario.mjs";

const stack = useStack();
const sql = (statement) => serviceSql(stack.serviceDataDir, statement);
const sent = (r) => ({ ...r.query, ...r.body });
// every answer the service received: [question id, session id]
const answerCalls = () =>
  stack
    .requests()
    .filter((r) => r.path === "/api/questions/answer_question")
    .map((r) => [String(sent(r).chapter_question_id), String(sent(r).sid)]);
const storedAnswers = (user, ids) =>
  sql(
    `SELECT question_id FROM user_answers WHERE user_id = ${user} AND question_id IN (${ids.join(",")}) ORDER BY question_id`,
  )
    .split("\n")
    .filter(Boolean);

// A seeded chapter whose first window holds at least five choice questions
// (one letter, or several confirmed): their ids, positions and answers.
function choiceChapter() {
  const choice = "q.style_type IN ('ATEST','PDTEST','XTEST')";
  const [chapter, course] = sql(
    "SELECT ch.id, c.id FROM chapters ch JOIN courses c ON c.id = ch.course_id WHERE c.examination_id = 1 AND " +
      `(SELECT COUNT(*) FROM questions q WHERE q.chapter_id = ch.id AND q.position <= 10 AND ${choice}) >= 5 ORDER BY ch.id LIMIT 1`,
  ).split("\t");
  const questions = sql(
    `SELECT q.id, q.position, q.answer FROM questions q WHERE q.chapter_id = ${chapter} AND q.position <= 10 AND ${choice} ORDER BY q.position LIMIT 5`,
  )
    .split("\n")
    .map((row) => row.split("\t"))
    .map(([id, position, answer]) => ({
      id,
      position: Number(position),
      letters: answer.replaceAll(",", ""),
    }));
  return {
    hash: `#/pages/training_question/index?method=chapter_questions&exam_mode=1&course_id=${course}&chapter_menu_id=${chapter}`,
    questions,
  };
}

const practice = (page) => page.locator(".training-question-page:visible");
const line = (page) => page.locator(".journal-line");
const counter = async (view) =>
  Number(
    (await view.locator(".tq-progress__counter").innerText()).split("/")[0],
  );

async function until(check, what, timeout = 20000) {
  const deadline = Date.now() + timeout;
  while (Date.now() < deadline) {
    if (await check()) return;
    await new Promise((resolve) => setTimeout(resolve, 200));
  }
  assert.fail(`waited in vain: ${what}`);
}

// Goes on to the question `q` and answers it rightly (several letters are
// confirmed).
async function answerAt(page, { position, letters }) {
  const view = practice(page);
  await view.locator(".tq-progress__counter").waitFor({ timeout: 15000 });
  for (
    let shown = await counter(view);
    shown !== position;
    shown = await counter(view)
  ) {
    assert.ok(shown < position, `question ${position} comes after ${shown}`);
    await view.locator(".tq-footer button", { hasText: "下一题" }).click();
    await until(
      async () => (await counter(view)) !== shown,
      `a move on from ${shown}`,
    );
  }
  const card = view.locator(
    '.k-pager__slide:not([aria-hidden="true"]) .q-card',
  );
  for (const letter of letters)
    await card.locator(`.q-option[data-option="${letter}"]`).click();
  if (letters.length > 1) await card.locator(".q-confirm").click();
  await card.locator(".q-analysis").waitFor();
}

// The sign-in page as a learner meets it: the code is scanned and confirmed
// on the phone; with two accounts on the phone, the one with `uid` is
// chosen. Gives the new session id once the client has it.
async function signInOnPage(page, phone, { uid = null } = {}) {
  const img = page.locator(".k-page:visible .login .login__qr-img");
  await img.waitFor({ timeout: 20000 });
  const token = tokenOfQrImage(await img.getAttribute("src"));
  await phoneScans(stack.serviceOrigin, token);
  await phoneConfirms(stack.serviceOrigin, token, phone);
  if (uid) {
    const row = page.locator(
      '.k-page:visible .accounts [data-test="account-row"]',
      { hasText: uid },
    );
    await row.waitFor({ timeout: 15000 });
    await row.click();
  }
  await page.waitForFunction(
    () => location.hash.startsWith("#/pages/home/index"),
    null,
    { timeout: 20000 },
  );
  const sid = await stored(page, "device_sid_0");
  assert.ok(isSignedInSid(sid), `signed in: ${sid}`);
  return sid;
}

// Opens the client afresh at `hash` (a new load, as after a restart: a
// change of the fragment alone would stay in the same page).
async function reopen(page, hash) {
  await page.goto("about:blank");
  await page.goto(`${stack.webOrigin}/index.html${hash}`);
}

async function signOut(page) {
  await reopen(page, "#/pages/mine/settings/index");
  await page
    .locator(".k-page:visible")
    .getByRole("button", { name: "退出登录" })
    .click();
  await page.locator(".k-modal").getByRole("button", { name: "退出" }).click();
  await page.waitForFunction(
    () => location.hash.startsWith("#/pages/login/index"),
    null,
    { timeout: 15000 },
  );
}

async function withPage(run) {
  const browser = await launchBrowser();
  try {
    await run(browser.context);
  } finally {
    await browser.close();
  }
}

test("answers kept offline meet an expired session on return; signed in again, they all arrive once, in order, with the new session", async () => {
  await withPage(async (context) => {
    const first = await signedInSession(stack.serviceOrigin);
    const { hash, questions } = choiceChapter();
    const [q0, ...kept] = questions.slice(0, 4);
    const page = await openClient(context, stack, {
      hash,
      storage: { ...first.storage, training_question_auto_next: "false" },
    });
    await answerAt(page, q0);
    await until(
      () => answerCalls().length === 1,
      "the first answer reaches the service",
    );

    await stack.stopService();
    for (const q of kept) await answerAt(page, q);
    await line(page).filter({ hasText: "（3）" }).waitFor();

    // while it was away, the service forgot the session: on its return it
    // answers -100 and sends the learner to sign in
    sql(`DELETE FROM sessions WHERE sid = '${first.sid}'`);
    await stack.restartService();
    await page.waitForFunction(
      () => location.hash.startsWith("#/pages/login/index"),
      null,
      { timeout: 20000 },
    );
    await line(page)
      .filter({ hasText: "3 个答案登录后自动提交" })
      .waitFor({ timeout: 10000 });
    await shoot(page, "journal-outbox-signin-line");
    const user = sql(`SELECT id FROM users WHERE phone = '13800000001'`);
    assert.deepEqual(
      storedAnswers(
        user,
        kept.map((q) => q.id),
      ),
      [],
      "nothing was taken under the dead session",
    );

    const again = await signInOnPage(page, "13800000001");
    await until(
      () => answerCalls().filter(([, sid]) => sid === again).length === 3,
      "the kept answers arrive with the new session",
    );
    await line(page).waitFor({ state: "hidden", timeout: 10000 });
    await page.waitForTimeout(4500); // one more retry period: nothing more leaves
    const calls = answerCalls();
    assert.deepEqual(
      calls.filter(([, sid]) => sid === again),
      kept.map((q) => [q.id, again]),
      "each once, in the order given, with the new session",
    );
    // under the dead session only the head was tried (and refused as signed out)
    for (const [id] of calls.filter(([, sid]) => sid === first.sid).slice(1))
      assert.equal(id, kept[0].id);
    assert.deepEqual(
      storedAnswers(
        user,
        kept.map((q) => q.id),
      ),
      kept.map((q) => q.id).sort((a, b) => a - b),
    );
  });
});

test("answers waiting at a sign-out: another account neither sends nor sees them; they go when their own account comes back", async () => {
  await withPage(async (context) => {
    // two learners who share a phone (and so this computer): the first
    // signs in, works, signs out; the second works; the first comes back
    const [firstUid, secondUid] = ["10003", "10002"];
    const { hash, questions } = choiceChapter();
    const [q0, q1, q2, q3, q4] = questions;
    const guest = await guestSession(stack.serviceOrigin);
    const page = await openClient(context, stack, {
      hash: LOGIN_HASH,
      storage: { ...guest.storage, training_question_auto_next: "false" },
    });
    const first = await signInOnPage(page, "13800000002", { uid: firstUid });
    await reopen(page, hash);
    const before = answerCalls().length;
    await answerAt(page, q0);
    await until(
      () => answerCalls().length === before + 1,
      "the first answer reaches the service",
    );

    // this page's network loses its answers for a while; everything else works
    const lost = "**/api/questions/answer_question";
    await page.route(lost, (route) => route.abort("internetdisconnected"));
    await answerAt(page, q1);
    await answerAt(page, q2);
    await line(page).filter({ hasText: "（2）" }).waitFor();

    await signOut(page);
    await line(page).waitFor({ state: "hidden", timeout: 5000 });
    await page.unroute(lost);

    // the next learner signs in and stays through more than two retry periods
    const second = await signInOnPage(page, "13800000002", { uid: secondUid });
    await page.waitForTimeout(9000);
    assert.equal(
      await line(page).isVisible(),
      false,
      "the first learner's answers are not shown",
    );
    await reopen(page, hash);
    await answerAt(page, q3);
    await answerAt(page, q4);
    await until(
      () => answerCalls().filter(([, sid]) => sid === second).length === 2,
      "the second learner's answers arrive",
    );

    // the first learner comes back
    await signOut(page);
    const back = await signInOnPage(page, "13800000002", { uid: firstUid });
    await until(
      () => answerCalls().filter(([, sid]) => sid === back).length === 2,
      "the first learner's answers arrive",
    );
    await page.waitForTimeout(4500); // one more retry period: nothing more leaves
    const calls = answerCalls().slice(before);
    assert.deepEqual(
      calls,
      [
        [q0.id, first],
        [q3.id, second],
        [q4.id, second],
        [q1.id, back],
        [q2.id, back],
      ],
      "each once, in order, each with its own account’s session",
    );
    assert.deepEqual(storedAnswers(secondUid, [q1.id, q2.id]), []);
    assert.deepEqual(
      storedAnswers(firstUid, [q1.id, q2.id]),
      [q1.id, q2.id].sort((a, b) => a - b),
    );
  });
});
