/*
 * Drives a bridge with the messages a page would send and checks what comes back. Page wires a
 * bridge and its command table to recording hooks: send() hands over a message, card work lands in
 * the workers queue, its answer in main_loop, and what reaches the page in received. Queued
 * functions wait until a test drains them, so a test can act between two stages, for example by
 * reloading the page or destroying the bridge. Other tests cover the parsing of incoming messages
 * and the text form of outgoing ones.
 */
#include <gtest/gtest.h>

#include <deque>
#include <vector>

#include "host/bridge/bridge_core.h"

using namespace tessaro;
using nlohmann::json;

namespace {

// Notes each call in order and answers it with the no_reader failure, so `calls` shows which
// method ran and with which number, as in "write:M-7".
struct NoCards final : nfc::CardService {
    std::vector<std::string> calls;
    nfc::CardResult check_reader() override { return record("check_reader"); }
    nfc::CardResult scan() override { return record("scan"); }
    nfc::CardResult scan_once() override { return record("scan_once"); }
    nfc::CardResult write_member_number(const std::string& n) override {
        return record("write:" + n);
    }
    nfc::CardResult record(const std::string& what) {
        calls.push_back(what);
        return nfc::CardResult::failed(nfc::CardFailure::no_reader, "kein Leser");
    }
};

// Only flips the inherited flag: starting succeeds without a reader, and neither sink is ever
// called.
struct IdleListener final : nfc::NfcListenerState {
    void start(nfc::MemberNumberSink, nfc::UnreadableCardSink) override { running_.store(true); }
    void stop() override { running_.store(false); }
};

// One page on a bridge, with the page's thread, the workers and the probe as queues
// the test drains when it wants, so every interleaving is written down.
struct Page {
    // The order of the members matters: table is built from cards and listener, and bridge is
    // built last by make(), which uses table. Destruction runs the other way, so the bridge goes
    // before everything its callbacks write to.
    NoCards cards;
    IdleListener listener;
    host::CommandTable table{cards, listener, [](const std::string&, const json&) {}};
    std::vector<host::PageCall> received;
    std::vector<std::string> opened;
    std::deque<std::function<void()>> main_loop, workers;
    // The callback of the latest probe. It stays empty until one is asked for, and calling it is
    // the test's way of letting the probe finish.
    std::function<void(host::ProbeFacts)> pending_probe;
    host::Connection saved;
    // Empty means saved; any other text makes save_connection fail with it as the refusal.
    std::string save_problem;
    int reloads = 0;
    std::unique_ptr<host::Bridge> bridge = make();

    std::unique_ptr<host::Bridge> make() {
        host::ConnectionHooks hooks;
        hooks.current = [] {
            return host::Connection{host::Connection::Mode::remote, "https://db.example.org", "pk"};
        };
        hooks.save = [this](const host::Connection& c) {
            saved = c;
            return save_problem;
        };
        hooks.local_status = [] { return json{{"state", "remote"}}; };
        host::WindowSide side;
        // Queued even though the caller is already on the only thread, so a test can see an answer
        // that is ready but not delivered.
        side.run_on_main = [this](std::function<void()> fn) { main_loop.push_back(std::move(fn)); };
        side.post_to_page = [this](const host::PageCall& call) { received.push_back(call); };
        side.open_externally = [this](const std::string& url) { opened.push_back(url); };
        side.probe = [this](const host::Connection&, std::function<void(host::ProbeFacts)> d) {
            pending_probe = std::move(d);
        };
        side.connection_changed = [this] { ++reloads; };
        side.run_in_background = [this](std::function<void()> work) {
            workers.push_back(std::move(work));
        };
        return std::make_unique<host::Bridge>(table, hooks, side);
    }

    // Serialized first, so each message passes through the parser like text from a page.
    void send(const json& message) { bridge->receive(message.dump()); }
    static void drain(std::deque<std::function<void()>>& queue) {
        while (!queue.empty()) {
            // Taken off the queue before it runs, because a function may append to the same queue;
            // the loop then runs the additions too.
            auto fn = std::move(queue.front());
            queue.pop_front();
            fn();
        }
    }
    void settle() {
        // Workers first, since their work puts answers into main_loop. Work that a main_loop
        // function queued for the workers would stay for the next settle().
        drain(workers);
        drain(main_loop);
    }
};

// Gives one line per call for easy comparison. The value is dumped as JSON, so text keeps its
// quotes, as in: answer 3 refused "Unbekannter Befehl: format_disk".
std::string describe(const host::PageCall& call) {
    if (call.kind == host::PageCall::Kind::event)
        return "event " + call.event + " " + call.value.dump();
    return "answer " + std::to_string(call.id) + (call.ok ? " ok " : " refused ") +
           call.value.dump();
}

std::vector<std::string> describe(const std::vector<host::PageCall>& calls) {
    std::vector<std::string> out;
    for (const auto& c : calls) out.push_back(describe(c));
    return out;
}

}  // namespace

TEST(PageMessage, ParsesOnlyWellFormedMessages) {
    struct Case {
        const char* text;
        const char* parsed;  // "" when dropped
    };
    // An id must be an integer: "1", 1.5 and no id at all drop the message. A listen without a
    // text event and an open without a text url are dropped as well. An invoke's other defects
    // pass the parser: absent args become {}, [1] stays unchanged, and the name 7 becomes an empty
    // name.
    const std::vector<Case> cases{
        {R"({"kind":"invoke","id":1,"name":"nfc_scan","args":{}})", "invoke 1 nfc_scan {}"},
        {R"({"kind":"invoke","id":2,"name":"nfc_scan"})", "invoke 2 nfc_scan {}"},
        {R"({"kind":"invoke","id":3,"name":"nfc_write","args":[1]})", "invoke 3 nfc_write [1]"},
        {R"({"kind":"listen","id":4,"event":"nfc-card-read"})", "listen 4 nfc-card-read"},
        {R"({"kind":"unlisten","id":4})", "unlisten 4"},
        {R"({"kind":"open","url":"https://example.org"})", "open https://example.org"},
        {"", ""},
        {"not json", ""},
        {R"({"kind":"invoke","id":1,"name":"nfc_scan")", ""},
        {R"(["invoke",1,"nfc_scan"])", ""},
        {R"("invoke")", ""},
        {R"({"id":1,"name":"nfc_scan"})", ""},
        {R"({"kind":"invoke","name":"nfc_scan"})", ""},
        {R"({"kind":"invoke","id":"1","name":"nfc_scan"})", ""},
        {R"({"kind":"invoke","id":1.5,"name":"nfc_scan"})", ""},
        {R"({"kind":"invoke","id":1,"name":7})", "invoke 1  {}"},
        {R"({"kind":"listen","id":1})", ""},
        {R"({"kind":"listen","id":1,"event":null})", ""},
        {R"({"kind":"unlisten"})", ""},
        {R"({"kind":"open","url":5})", ""},
        {R"({"kind":"eval","id":1,"code":"document.cookie"})", ""},
    };
    for (const auto& c : cases) {
        const auto message = host::parse_page_message(c.text);
        // Stays empty for a dropped message, which is how the table writes it.
        std::string got;
        if (message) {
            // The branch is chosen at compile time by message type; the last one takes whatever is
            // left, so a new type without a url would not compile.
            got = std::visit(
                [](const auto& m) -> std::string {
                    using T = std::decay_t<decltype(m)>;
                    if constexpr (std::is_same_v<T, host::InvokeMessage>)
                        return "invoke " + std::to_string(m.id) + " " + m.name + " " +
                               m.args.dump();
                    else if constexpr (std::is_same_v<T, host::ListenMessage>)
                        return "listen " + std::to_string(m.id) + " " + m.event;
                    else if constexpr (std::is_same_v<T, host::UnlistenMessage>)
                        return "unlisten " + std::to_string(m.id);
                    else
                        return "open " + m.url;
                },
                *message);
        }
        EXPECT_EQ(got, c.parsed) << c.text;
    }
}

TEST(Bridge, AnswersEveryCallItCanNumber) {
    struct Case {
        json message;
        std::vector<std::string> page_gets;
        std::vector<std::string> card_calls;
    };
    // Refusals have different grounds: an unknown name has no command, args of [] are not an
    // object, and 42 is not a text. Only a call that passes these checks reaches the cards, so
    // card_calls stays empty for ids 4 and 5 but holds "write:M-7" for id 6. An absent reader is
    // still an ok answer; the failure sits inside its value.
    const std::vector<Case> cases{
        {{{"kind", "invoke"}, {"id", 1}, {"name", "start_nfc_listener"}}, {"answer 1 ok null"}, {}},
        {{{"kind", "invoke"}, {"id", 2}, {"name", "nfc_check_reader"}, {"args", json::object()}},
         {R"(answer 2 ok {"success":false,"message":"kein Leser","failure":"no_reader",)"
          R"("memberNumber":null,"chipUid":null})"},
         {"check_reader"}},
        {{{"kind", "invoke"}, {"id", 3}, {"name", "format_disk"}},
         {R"(answer 3 refused "Unbekannter Befehl: format_disk")"},
         {}},
        {{{"kind", "invoke"}, {"id", 4}, {"name", "nfc_write"}, {"args", {{"memberNumber", 42}}}},
         {R"(answer 4 refused "Befehl nfc_write: Argument memberNumber muss ein Text sein")"},
         {}},
        {{{"kind", "invoke"}, {"id", 5}, {"name", "nfc_write"}, {"args", json::array()}},
         {R"(answer 5 refused "Befehl nfc_write: Argumente müssen ein Objekt sein")"},
         {}},
        {{{"kind", "invoke"},
          {"id", 6},
          {"name", "nfc_write"},
          {"args", {{"memberNumber", "M-7"}}}},
         {R"(answer 6 ok {"success":false,"message":"kein Leser","failure":"no_reader",)"
          R"("memberNumber":null,"chipUid":null})"},
         {"write:M-7"}},
        {{{"kind", "invoke"},
          {"id", 7},
          {"name", "open_url"},
          {"args", {{"url", "https://x.org"}}}},
         {"answer 7 ok null"},
         {}},
        {{{"kind", "invoke"}, {"id", 8}, {"name", "open_url"}, {"args", {{"url", "file:///etc"}}}},
         {R"(answer 8 refused "Befehl open_url: nur http-, https-, mailto- und tel-Adressen")"},
         {}},
        {{{"kind", "invoke"}, {"id", 9}, {"name", "open_url"}, {"args", {{"href", "https://x"}}}},
         {R"(answer 9 refused "Befehl open_url: nur http-, https-, mailto- und tel-Adressen")"},
         {}},
        {{{"kind", "invoke"}, {"id", 10}, {"name", "backend_connection"}},
         {R"(answer 10 ok {"mode":"remote","url":"https://db.example.org","key":"pk"})"},
         {}},
        {{{"kind", "invoke"}, {"id", 11}, {"name", "save_connection"}, {"args", {{"mode", 1}}}},
         {R"(answer 11 refused "Befehl save_connection: mode, url und key erwartet")"},
         {}},
        {{{"kind", "invoke"},
          {"id", 12},
          {"name", "check_connection"},
          {"args", {{"mode", "local"}}}},
         {R"(answer 12 refused "Befehl check_connection: url und key erwartet")"},
         {}},
        {{{"kind", "invoke"}, {"id", 13}, {"name", nullptr}},
         {R"(answer 13 refused "Unbekannter Befehl: ")"},
         {}},
        // No id, so nothing to answer: the message is dropped.
        {{{"kind", "invoke"}, {"name", "nfc_scan"}}, {}, {}},
    };
    for (const auto& c : cases) {
        // A fresh page for each case keeps out the calls and answers of earlier ones.
        Page page;
        page.send(c.message);
        page.settle();
        EXPECT_EQ(describe(page.received), c.page_gets) << c.message.dump();
        EXPECT_EQ(page.cards.calls, c.card_calls) << c.message.dump();
    }
}

TEST(Bridge, RunsCardCommandsOffThePageThreadAndAnswersOnIt) {
    Page page;
    page.send({{"kind", "invoke"}, {"id", 1}, {"name", "nfc_scan"}});
    // Receiving only queues the scan: nothing has been answered, and one piece of work waits.
    EXPECT_TRUE(page.received.empty());
    EXPECT_EQ(page.workers.size(), 1u);
    Page::drain(page.workers);
    EXPECT_EQ(page.cards.calls, std::vector<std::string>{"scan"});
    EXPECT_TRUE(page.received.empty()) << "the answer waits for the page's thread";
    Page::drain(page.main_loop);
    EXPECT_EQ(describe(page.received),
              std::vector<std::string>{
                  R"(answer 1 ok {"success":false,"message":"kein Leser","failure":"no_reader",)"
                  R"("memberNumber":null,"chipUid":null})"});
}

TEST(Bridge, DropsAnswersOwedToAPageThatWasReloaded) {
    Page page;
    page.send({{"kind", "invoke"}, {"id", 1}, {"name", "nfc_scan"}});
    // Both old calls carry id 1, one waiting as a worker's job and one as a probe.
    page.send({{"kind", "invoke"},
               {"id", 1},
               {"name", "check_connection"},
               {"args", {{"mode", "remote"}, {"url", "https://db.example.org"}, {"key", "k"}}}});
    page.bridge->page_loaded();
    // The new page numbers its calls from 1 again.
    page.send({{"kind", "invoke"}, {"id", 1}, {"name", "nfc_check_reader"}});
    // The old probe finishes after the reload. Matched by id alone, its result would answer the
    // new page's call 1; just the reader check may arrive.
    page.pending_probe({host::ProbeFacts::Transport::unreachable, 0, ""});
    page.settle();
    EXPECT_EQ(describe(page.received),
              std::vector<std::string>{
                  R"(answer 1 ok {"success":false,"message":"kein Leser","failure":"no_reader",)"
                  R"("memberNumber":null,"chipUid":null})"});
}

TEST(Bridge, DropsAnswersWhenThePageIsGone) {
    Page page;
    page.send({{"kind", "invoke"}, {"id", 1}, {"name", "nfc_scan"}});
    Page::drain(page.workers);
    // Destroyed between the two stages: the answer is already in main_loop and still runs, so it
    // has to notice that the bridge is gone.
    page.bridge.reset();
    Page::drain(page.main_loop);
    EXPECT_TRUE(page.received.empty());
}

TEST(Bridge, SendsEventsOnlyWhileThePageListens) {
    struct Step {
        json message;  // null: emit the event instead
        const char* event;
        std::vector<std::string> page_gets;
    };
    // Two subscriptions to one event still bring one message per emit, and dropping id 1 leaves id
    // 2 active. The repeated unlisten for id 2 changes nothing. Each step builds on the ones
    // before, so their order counts.
    const std::vector<Step> steps{
        {nullptr, "nfc-card-read", {}},
        {{{"kind", "listen"}, {"id", 1}, {"event", "nfc-card-read"}}, "", {}},
        {{{"kind", "listen"}, {"id", 2}, {"event", "nfc-card-read"}}, "", {}},
        {nullptr, "nfc-card-read", {R"(event nfc-card-read {"member_number":"M-1"})"}},
        {nullptr, "download-finished", {}},
        {{{"kind", "unlisten"}, {"id", 1}}, "", {}},
        {nullptr, "nfc-card-read", {R"(event nfc-card-read {"member_number":"M-1"})"}},
        {{{"kind", "unlisten"}, {"id", 2}}, "", {}},
        {{{"kind", "unlisten"}, {"id", 2}}, "", {}},
        {nullptr, "nfc-card-read", {}},
        {{{"kind", "listen"}, {"id", 3}, {"event", "download-finished"}}, "", {}},
        {nullptr, "download-finished", {R"(event download-finished {"member_number":"M-1"})"}},
    };
    Page page;
    for (size_t i = 0; i < steps.size(); ++i) {
        page.received.clear();
        if (steps[i].message.is_null())
            page.bridge->emit(steps[i].event, {{"member_number", "M-1"}});
        else
            page.send(steps[i].message);
        EXPECT_EQ(describe(page.received), steps[i].page_gets) << "step " << i;
    }
}

TEST(Bridge, AReloadedPageHasSubscribedToNothing) {
    Page page;
    page.send({{"kind", "listen"}, {"id", 1}, {"event", "nfc-card-read"}});
    // The reload drops subscription 1 although no unlisten was sent, so the event has nobody to go
    // to.
    page.bridge->page_loaded();
    page.bridge->emit("nfc-card-read", {{"member_number", "M-1"}});
    EXPECT_TRUE(page.received.empty());
    EXPECT_FALSE(page.bridge->listens_to("nfc-card-read"));
}

TEST(Bridge, HandsOnlyExternalLinksToTheSystem) {
    Page page;
    // Only the first two pass. The tessaro scheme is refused along with file, javascript and smb,
    // and since an open message has no id, a refusal goes unanswered.
    for (const char* url : {"https://example.org/a", "mailto:a@b.de", "file:///etc/passwd",
                            "javascript:alert(1)", "tessaro://app/x", "smb://server/share"})
        page.send({{"kind", "open"}, {"url", url}});
    EXPECT_EQ(page.opened, (std::vector<std::string>{"https://example.org/a", "mailto:a@b.de"}));
    EXPECT_TRUE(page.received.empty());
}

TEST(Bridge, SavesAndChecksTheConnection) {
    Page page;
    page.send({{"kind", "invoke"},
               {"id", 1},
               {"name", "save_connection"},
               {"args", {{"mode", "remote"}, {"url", "https://db.example.org"}, {"key", "pk"}}}});
    // Read without settling: the save and the notice of the change happen inside receive().
    EXPECT_EQ(page.saved.url, "https://db.example.org");
    EXPECT_EQ(page.reloads, 1);
    // From here the save hook reports a problem. The second call still gets through to the hook,
    // as local mode needs no url or key, and comes back refused with this text.
    page.save_problem = "Die Einstellung konnte nicht gespeichert werden.";
    page.send({{"kind", "invoke"},
               {"id", 2},
               {"name", "save_connection"},
               {"args", {{"mode", "local"}}}});
    EXPECT_EQ(page.reloads, 1) << "an unsaved setting loads nothing afresh";
    page.send({{"kind", "invoke"},
               {"id", 3},
               {"name", "check_connection"},
               {"args", {{"mode", "remote"}, {"url", "ftp://x"}, {"key", "pk"}}}});
    EXPECT_FALSE(page.pending_probe) << "a bad address is judged without asking";
    page.send({{"kind", "invoke"},
               {"id", 4},
               {"name", "check_connection"},
               {"args", {{"mode", "remote"}, {"url", "https://db.example.org"}, {"key", "pk"}}}});
    ASSERT_TRUE(page.pending_probe);
    page.pending_probe({host::ProbeFacts::Transport::answered, 401, ""});
    page.settle();
    ASSERT_EQ(page.received.size(), 4u);
    EXPECT_EQ(describe(page.received[0]), "answer 1 ok null");
    EXPECT_EQ(describe(page.received[1]),
              R"(answer 2 refused "Die Einstellung konnte nicht gespeichert werden.")");
    // Two levels of ok: the outer says the command ran, the inner one how the connection was
    // judged. Both the ftp address, refused without a probe, and the 401 answer give true outside
    // and false inside.
    EXPECT_TRUE(page.received[2].ok);
    EXPECT_EQ(page.received[2].value["ok"], false);
    EXPECT_TRUE(page.received[3].ok);
    EXPECT_EQ(page.received[3].value["ok"], false);
    EXPECT_EQ(page.received[3].value["message"],
              host::judge_probe({host::ProbeFacts::Transport::answered, 401, ""}).message);

    // A paired server is saved with its key pin; a pin that is not text is no connection.
    const std::string pin = "sha256/AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=";
    // Saving works again from here, so the refusal of id 6 comes from its pin.
    page.save_problem.clear();
    page.send(
        {{"kind", "invoke"},
         {"id", 5},
         {"name", "save_connection"},
         {"args",
          {{"mode", "remote"}, {"url", "https://tessaro.lan"}, {"key", "pk"}, {"pin", pin}}}});
    EXPECT_EQ(page.saved.pin, pin);
    page.send({{"kind", "invoke"},
               {"id", 6},
               {"name", "save_connection"},
               {"args",
                {{"mode", "remote"}, {"url", "https://tessaro.lan"}, {"key", "pk"}, {"pin", 1}}}});
    page.settle();
    EXPECT_EQ(describe(page.received.back()),
              R"(answer 6 refused "Befehl save_connection: mode, url und key erwartet")");
}

TEST(PageCall, CarriesAnswersAsDataNotScript) {
    host::PageCall answer;
    answer.id = 7;
    answer.ok = true;
    // The last byte is not valid UTF-8, which the JSON library refuses to dump by default; the
    // expected text ends in U+FFFD instead. The script tags must come back unchanged as part of a
    // string.
    answer.value = "</script><script>alert(1)</script>\xff";
    const auto message = json::parse(answer.to_message());
    EXPECT_EQ(message["kind"], "answer");
    EXPECT_EQ(message["id"], 7);
    EXPECT_EQ(message["ok"], true);
    EXPECT_EQ(message["value"], "</script><script>alert(1)</script>\xef\xbf\xbd");

    // Events carry their data under payload and have no id or ok, unlike answers.
    host::PageCall event;
    event.kind = host::PageCall::Kind::event;
    event.event = "nfc-card-read";
    event.value = {{"member_number", "M-1"}};
    EXPECT_EQ(event.to_message(),
              R"({"kind":"event","event":"nfc-card-read","payload":{"member_number":"M-1"}})");
}
