// Links to other programs with the program started: table links on a fake table (their items,
// the "Link" block, the answers and the pushes at pause and stop), client links saved with a
// document and re-established on opening against a partner "Sheet" of this process, and the Paste
// Special dialog. Partners here are link instances of the test itself, so that both ends run in
// one process over real sockets of a private links folder.
#include "tests/peers/sheet_partner.h"
#include "tests/shell/link_fakes.h"
#include "tests/shell/shell_session.h"

#include "engine/compiler/compiler.h"
#include "engine/kernel/step.h"
#include "engine/run/run_control.h"
#include "shell/links/client_links.h"
#include "shell/program/event_loop.h"
#include "shell/links/link_hooks.h"
#include "shell/links/link_server.h"
#include "shell/documents/open_document.h"
#include "store/document/document_file.h"
#include "store/model/deletion.h"
#include "store/model/entity.h"
#include "store/model/simulation_model.h"
#include "toolbox/dialogs/dialogs.h"
#include "toolbox/links/dde.h"
#include "toolbox/scrap/scrap.h"
#include "toolbox/testing/test_driver.h"
#include "toolbox/text.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

namespace {

namespace fs = std::filesystem;

// Puts both ends of a link conversation into one process and checks what crosses between them. The
// program's side is driven through its calls for copying, adding, saving and reopening links; the
// far side is a Client that asks for tables or a Sheet that feeds variables. After a push,
// serve_until handles link traffic until the expected state holds. The fixture sets the sockets'
// folder and the table hooks before a test starts the program. Answers to dialogs are scripted
// before the call that shows them. The last test checks the clipboard block alone, without the
// program.
const char *const kLinkTarget = "application/x-quorel-link";

// --- Partners of this process ---

// A client that records what is pushed to it.
struct Client {
    UInt32 instance = 0;
    // Shared by all clients, because the callback is a plain function that is not told which
    // client it serves; a test therefore uses one Client at a time.
    static inline std::vector<std::string> pushed;

    static HDDEDATA callback(UInt32 type, UInt32, HCONV, HSZ, HSZ, HDDEDATA data, std::uintptr_t, std::uintptr_t)
    {
        if (type != XTYP_ADVDATA)
            return nullptr;
        UInt32 size = 0;
        const UInt8 *bytes = DdeAccessData(data, &size);
        // Reads up to the terminating NUL and makes a copy, so the text outlives the data handle.
        pushed.emplace_back(reinterpret_cast<const char *>(bytes));
        return DDE_DATA_FACK;
    }
    Client()
    {
        pushed.clear();
        DdeInitialize(&instance, callback, APPCMD_CLIENTONLY, 0);
    }
    ~Client() { DdeUninitialize(instance); }
    HSZ hsz(const std::string &text) { return DdeCreateStringHandle(instance, text.c_str(), CP_WINANSI); }
    HCONV connect(const std::string &service, const std::string &topic)
    {
        return DdeConnect(instance, hsz(service), hsz(topic), nullptr);
    }
    // The item's text (Mac Roman, CR line ends), or "<none>" when refused.
    std::string request(HCONV conv, const std::string &item)
    {
        HDDEDATA data = DdeClientTransaction(nullptr, 0, conv, hsz(item), CF_TEXT, XTYP_REQUEST, 2000, nullptr);
        if (!data)
            return "<none>";
        std::string text(reinterpret_cast<const char *>(DdeAccessData(data, nullptr)));
        DdeFreeDataHandle(data);
        return text;
    }
    bool advise(HCONV conv, const std::string &item)
    {
        // Starts a link that sends the data along with each notice, which callback then records;
        // true means that the server accepted it.
        return DdeClientTransaction(nullptr, 0, conv, hsz(item), CF_TEXT, XTYP_ADVSTART, 2000, nullptr) != nullptr;
    }
};

using Sheet = Sheet_Partner;

template <typename Done> bool serve_until(Done done) { return serve_links_until(done); }

std::string equation_of(SInt16 e)
{
    Entity_Handle h = entity_at(e);
    return h && (*h)->equation ? std::string(*(*h)->equation) : std::string("<none>");
}

// A snapshot of the link list: the pointers belong to the list and must be taken afresh after
// links are removed or the document is closed.
std::vector<const Dde_Trans *> links()
{
    std::vector<const Dde_Trans *> all;
    LIST *list = dde_link_list();
    for (SInt32 p = list_first(list); p != list_end(list); p = list_next(p, list))
        all.push_back(static_cast<const Dde_Trans *>(list_item(p, list)));
    return all;
}

std::string file_bytes(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// How many link records of the file begin with a raw block that is zero but for the 32-bit
// little-endian key at 16: the block comes just before the record's service (its header between).
int raw_link_blocks(const std::string &bytes, SInt32 key, const std::string &service)
{
    // Builds the expected block, all zero but for the key with its lowest byte first: key 258 puts
    // 2 at offset 16 and 1 at offset 17.
    std::string block(kDdeTransStoredSize, '\0');
    for (int i = 0; i < 4; ++i)
        block[size_t(16 + i)] = char(UInt8(UInt32(key) >> (8 * i)));
    const std::string text = service + '\0';
    int n = 0;
    for (size_t at = bytes.find(text); at != std::string::npos; at = bytes.find(text, at + 1)) {
        // The search starts one block and 16 bytes before the service name, which leaves room for
        // the header between them, or at the file's start when there is less room.
        const size_t from = at > kDdeTransStoredSize + 16 ? at - kDdeTransStoredSize - 16 : 0;
        const size_t found = bytes.find(block, from);
        // The place counts only if the block ends no later than the name begins, since find may
        // also hit a block further on.
        n += found != std::string::npos && found + kDdeTransStoredSize <= at;
    }
    return n;
}

class Links : public Shell_Session {
protected:
    void SetUp() override
    {
        Shell_Session::SetUp();
        // The value is copied before setenv runs, as that may invalidate the pointer; had_runtime
        // tells an unset variable from an empty one.
        const char *old = std::getenv("XDG_RUNTIME_DIR");
        saved_runtime = old ? old : "";
        had_runtime = old != nullptr;
        fs::create_directories(folder / "run");
        // Set before a test starts the program, so that the sockets are made in the session's own
        // folder.
        setenv("XDG_RUNTIME_DIR", (folder / "run").c_str(), 1);
        install_fake_tables();
    }
    void TearDown() override
    {
        // The session ends first, while the tables and hooks it may still ask are there; the
        // folder setting goes back last.
        Shell_Session::TearDown();
        reset_fake_tables();
        reset_link_hooks();
        if (had_runtime)
            setenv("XDG_RUNTIME_DIR", saved_runtime.c_str(), 1);
        else
            unsetenv("XDG_RUNTIME_DIR");
    }
    // An ASSERT that fails here returns from this helper only, not from the test that calls it.
    void open_population()
    {
        ASSERT_TRUE(start_with({copy_example("population.qrm")}));
        ASSERT_TRUE(dde_available());
    }
    bool told(const std::string &text) const
    {
        for (const Shown_Alert &a : alerts)
            if (a.text == text)
                return true;
        return false;
    }
    std::string saved_runtime;
    bool had_runtime = false;
};

// --- Table links ---

TEST_F(Links, TableLinkItemsAnswerTheColumnsOfTheirRange)
{
    Fake_Table one;
    Handle table = add_fake_table(one);
    Fake_Table two = one;
    two.page = 2;
    two.pages = 2;
    Handle page2 = add_fake_table(two);
    // An item is the pad's name, the first column and the last. The page is named for the table
    // that has two pages, not for the one with a single page.
    EXPECT_EQ(table_link_item(table, 0, 2), "Stocks:0:2");
    EXPECT_EQ(table_link_item(page2, 1, 3), "Stocks: Page 2:1:3");
    // Column 0 is time and the others count from 1, so 0:2 asks for Time, A and B. The name may
    // hold a colon itself, as page 2's does, so the two numbers are those after the last two
    // colons.
    struct Case {
        Handle table;
        const char *item;
        bool answered;
        const char *text;
    } cases[] = {
        {table, "Stocks:0:2", true, "Time\tA\tB\r0\t1\t1"},
        {table, "stocks:2:3", true, "B\tC\r1\t1"},
        {table, "Stocks:3:3", true, "C\r1"},
        {table, "Stocks:2:9", true, "B\tC\r1\t1"}, // cut at the last column
        {table, "Stocks:0:0", true, "Time\r0"},
        {table, "Stocks:2:0", false, ""},
        {table, "Stocks:a:b", false, ""},
        {table, "Stocks:-1:2", false, ""},
        {table, "Stocks:2", false, ""},
        {table, "Stocks:1:2 ", false, ""},
        {table, "Renamed:1:2", true, ""}, // another name: only the link's own columns, none here
        {page2, "Stocks: Page 2:1:2", true, "A\tB\r1\t1"},
        {page2, "Stocks: page 2:0:1", true, "Time\tA\r0\t1"},
        {page2, "Stocks:1:2", true, ""},
        {nullptr, "Stocks:0:2", false, ""},
    };
    for (const Case &c : cases) {
        // The text starts filled, so that a refusal is seen to empty it rather than leave it
        // alone.
        std::string text = "unchanged";
        EXPECT_EQ(table_link_text(c.table, c.item, nullptr, &text), c.answered) << c.item;
        EXPECT_EQ(text, c.text) << c.item;
    }

    // The link's own columns: those chosen when it was made, and time when the table shows it.
    fake_table(table)->chosen = {false, false, true};
    fake_table(table)->shows_time = true;
    // The caller owns this set and disposes of it below. It holds time and C, so the range 1:1
    // answers with A added to them, while an item under another name yields these two alone.
    SET *own = table_link_columns(table);
    ASSERT_NE(own, nullptr);
    std::string text;
    EXPECT_TRUE(table_link_text(table, "Stocks:1:1", own, &text));
    EXPECT_EQ(text, "Time\tA\tC\r0\t1\t1");
    EXPECT_TRUE(table_link_text(table, "Renamed:1:1", own, &text));
    EXPECT_EQ(text, "Time\tC\r0\t1");
    bitset_dispose(own);
}

// Follows one table link from copying to the closing of the document: the registered topic answers
// requests, an accepted advise adds a link, and pausing and stopping the run push the text of that
// moment.
TEST_F(Links, ACopiedTableLinkIsServedOnceAndPushedAtPauseAndAtStop)
{
    open_population();
    Handle table = add_fake_table(Fake_Table{});
    set_link_target(nullptr, kLinkToTable, reinterpret_cast<std::intptr_t>(table));
    const std::string item = table_link_item(table, 0, 2);
    const std::string topic = document_link_topic();
    EXPECT_EQ(topic, utf8_to_mac_roman(fs::canonical(open_document().path).string()));

    Client client;
    HCONV system = client.connect("Quorel", "System");
    ASSERT_NE(system, nullptr);
    EXPECT_EQ(client.request(system, "Topics"), "System") << "no table link yet";

    ASSERT_TRUE(copy_table_link(item.c_str()));
    ASSERT_TRUE(copy_table_link(item.c_str()));
    ASSERT_NE(dde_find_topic(topic.c_str()), nullptr);
    EXPECT_EQ(dde_find_topic(topic.c_str())->items.size(), 1u) << "copied twice, registered once";
    std::vector<UInt8> block;
    ASSERT_TRUE(other_program_pastes(kLinkTarget, &block));
    // The NULs are added as characters and so count in the length: with this ten-character item
    // the block has 20 bytes more than the topic.
    const std::string expected = std::string("Quorel") + '\0' + topic + '\0' + item + '\0' + '\0';
    EXPECT_EQ(std::string(block.begin(), block.end()), expected) << "sized from its strings";
    EXPECT_EQ(client.request(system, "Topics"), topic + "\tSystem");
    EXPECT_EQ(client.request(system, "Formats"), "TEXT");

    HCONV conv = client.connect("Quorel", topic);
    ASSERT_NE(conv, nullptr);
    EXPECT_EQ(client.request(conv, item), "Time\tA\tB\r0\t1\t1");
    // The range is valid for the table, yet the server answers only an item that was copied.
    EXPECT_EQ(client.request(conv, "Stocks:0:1"), "<none>") << "an item never copied";
    EXPECT_FALSE(client.advise(system, "Topics")) << "only table links may be advised";
    ASSERT_TRUE(client.advise(conv, item));
    ASSERT_EQ(links().size(), 1u);
    EXPECT_EQ(link_key_kind(links()[0]->key), kLinkToTable);
    EXPECT_EQ(links()[0]->table, table);

    run_control().pacing_off = true;
    run_model();
    ASSERT_EQ(run_state().state, kRunRunning);
    event_loop_pass();
    // The value changes while the run is going, so the first push shows that the text is read at
    // the pause and not when the link began.
    fake_table(table)->value = "5";
    pause_run(true, false);
    ASSERT_EQ(run_state().state, kRunPaused);
    EXPECT_TRUE(serve_until([] { return Client::pushed.size() >= 1; }));
    fake_table(table)->value = "9";
    stop_run_command();
    EXPECT_TRUE(serve_until([] { return Client::pushed.size() >= 2; }));
    // Exactly two also shows that nothing was sent while the model ran.
    ASSERT_EQ(Client::pushed.size(), 2u);
    EXPECT_EQ(Client::pushed[0], "Time\tA\tB\r0\t5\t5") << "at the pause";
    EXPECT_EQ(Client::pushed[1], "Time\tA\tB\r0\t9\t9") << "at the stop";

    // The table goes: so do its links, and the document's topic when the document closes.
    remove_table_links(table);
    EXPECT_TRUE(links().empty());
    close_open_document();
    EXPECT_EQ(dde_find_topic(topic.c_str()), nullptr);
    EXPECT_EQ(dde_topic_names(), std::vector<std::string>{"System"});
    EXPECT_EQ(client.request(conv, item), "<none>") << "the conversation on the topic ended";
    EXPECT_EQ(client.request(system, "SysItems"), "Formats\tTopicItemList\tSysItems\tTopics");
}

// --- Client links ---

TEST_F(Links, ClientLinksAreSavedReestablishedAndFedByThePartner)
{
    const std::string sheet_topic = "/data/[book1.ods]Sheet1";
    Sheet sheet(sheet_topic);
    open_population();
    const std::string path = open_document().path;
    const SInt16 birth_rate = entity_named("birth_rate"), lifetime = entity_named("lifetime");
    ASSERT_GE(birth_rate, 0);
    ASSERT_GE(lifetime, 0);
    for (SInt16 e : {birth_rate, lifetime}) {
        // add_link takes its variable from the link target, so the target is set before each call;
        // both variables end up linked to the same cell.
        set_link_target(nullptr, kLinkToEquation, e);
        ASSERT_TRUE(add_link(nullptr, "Sheet", sheet_topic.c_str(), "R1C1"));
    }
    EXPECT_FALSE(add_link(nullptr, "Sheet", sheet_topic.c_str(), "R1C1")) << "the same link twice";
    EXPECT_TRUE(find_entity_dde_link(lifetime, kLinkToEquation));
    EXPECT_FALSE(find_entity_dde_link(lifetime, kLinkToGraph));
    ASSERT_TRUE(save_document_safely(open_document().book, &open_document().file, kModelDocumentType));
    const std::string saved = file_bytes(path);
    // With QUOREL_SEED_DIR set, the document is kept as a seed of the document fuzz target:
    //   QUOREL_SEED_DIR=tests/fuzz/corpus/document build/bin/test_shell --gtest_filter='Links.ClientLinksAreSaved*'
    if (const char *dir = std::getenv("QUOREL_SEED_DIR"))
        std::ofstream(fs::path(dir) / "client_links.qrm", std::ios::binary).write(saved.data(), std::streamsize(saved.size()));
    EXPECT_NE(saved.find("/DATA/[BOOK1.ODS]SHEET1"), std::string::npos) << "the topic in upper case";
    EXPECT_EQ(saved.find(sheet_topic), std::string::npos);
    // The key of an equation link is the variable's index itself, which tells the two otherwise
    // equal records apart.
    EXPECT_EQ(raw_link_blocks(saved, birth_rate, "Sheet"), 1) << "pointer fields zero, the key at 16";
    EXPECT_EQ(raw_link_blocks(saved, lifetime, "Sheet"), 1);
    EXPECT_EQ(links()[0]->topic, sheet_topic) << "upper case only in the file";

    // Opened again with Yes: both links are connected and take what the partner pushes.
    close_open_document();
    alerts.clear();
    // Scripted ahead, because open_document_file asks its question before it returns.
    script_dialog_click(1);
    ASSERT_EQ(open_document_file(path), 0);
    EXPECT_TRUE(told("This model contains links. Re-establish links?"));
    ASSERT_EQ(links().size(), 2u);
    for (const Dde_Trans *t : links())
        EXPECT_NE(t->conversation, nullptr) << t->item;
    // One push reaches both variables, as their links share service, topic and item. It also shows
    // that the upper-case topic read from the file still finds a partner named in mixed case.
    sheet.push("42");
    EXPECT_TRUE(serve_until([&] { return equation_of(birth_rate) == "42" && equation_of(lifetime) == "42"; }))
        << equation_of(birth_rate) << " " << equation_of(lifetime);
    EXPECT_EQ(document_change_state(), 2);

    // One variable goes: the data reach only the other.
    ASSERT_TRUE(delete_diagram_object(entity_diagram_object(birth_rate)));
    EXPECT_EQ(links().size(), 1u);
    sheet.push("7");
    EXPECT_TRUE(serve_until([&] { return equation_of(lifetime) == "7"; })) << equation_of(lifetime);
    EXPECT_FALSE(entity_index_valid(birth_rate));

    // Saved and opened with No: the link stays, unconnected, and is saved again.
    ASSERT_TRUE(save_document_safely(open_document().book, &open_document().file, kModelDocumentType));
    close_open_document();
    script_dialog_click(2);
    ASSERT_EQ(open_document_file(path), 0);
    ASSERT_EQ(links().size(), 1u);
    EXPECT_EQ(links()[0]->conversation, nullptr);
    // The mixed-case spelling is not in the file, so a reopened link carries the upper-case one.
    EXPECT_EQ(std::string(links()[0]->topic), "/DATA/[BOOK1.ODS]SHEET1");
    EXPECT_EQ(link_key_variable(links()[0]->key), lifetime);

    // Without the partner the user hears which one is missing.
    sheet.stop();
    close_open_document();
    alerts.clear();
    script_dialog_click(1); // re-establish
    script_dialog_click(1); // the note
    script_dialog_click(2); // do not go on
    ASSERT_EQ(open_document_file(path), 0);
    EXPECT_TRUE(told("Cannot initiate DDE conversation ( No conv established )"));
    EXPECT_TRUE(told("Could not establish link with \"Sheet | /DATA/[BOOK1.ODS]SHEET1\". Do you want to continue "
                     "re-establishing links?"));
    EXPECT_EQ(links().size(), 1u) << "the link is kept";
}

// A link with such a service name can be added and saved. On reopening with Yes no conversation is
// made for it and the second alert names the service, but the link itself stays in the list.
TEST_F(Links, AStoredServiceNameBreakingTheRuleKeepsItsLinkUnconnected)
{
    open_population();
    const std::string path = open_document().path;
    set_link_target(nullptr, kLinkToEquation, entity_named("lifetime"));
    ASSERT_TRUE(add_link(nullptr, "../Sheet", "Book1", "R1C1"));
    ASSERT_TRUE(save_document_safely(open_document().book, &open_document().file, kModelDocumentType));
    close_open_document();
    alerts.clear();
    script_dialog_click(1);
    ASSERT_EQ(open_document_file(path), 0);
    ASSERT_EQ(links().size(), 1u);
    EXPECT_EQ(links()[0]->conversation, nullptr);
    ASSERT_EQ(alerts.size(), 2u);
    EXPECT_NE(alerts[1].text.find("\"../Sheet\""), std::string::npos) << alerts[1].text;
}

// Hands data straight to exchange_link_data, with no partner running, to see which link they match
// and when they are refused. Service, topic and item match without regard to case; DDE_DATA_TRUE
// means that the data were taken, null that they were not.
TEST_F(Links, DataForAVariableThatIsGoneGoNowhere)
{
    open_population();
    const SInt16 lifetime = entity_named("lifetime");
    set_link_target(nullptr, kLinkToEquation, lifetime);
    ASSERT_TRUE(add_link(nullptr, "Sheet", "[Book1]Sheet1", "R1C1"));
    // The stored topic may carry a folder; the partner names the workbook and sheet alone.
    EXPECT_EQ(exchange_link_data("sheet", "[book1]sheet1", "r1c1", "12"), DDE_DATA_TRUE);
    EXPECT_EQ(equation_of(lifetime), "12");
    EXPECT_EQ(exchange_link_data("Other", "[Book1]Sheet1", "R1C1", "13"), nullptr) << "another service";
    EXPECT_EQ(exchange_link_data("Sheet", "[Book1]Sheet1", "R1C1", "lifetime +"), nullptr) << "refused text";
    EXPECT_EQ(equation_of(lifetime), "12");
    // TIME serves as an equation for a converter without a link; here the link makes
    // compile_equation answer 0.
    EXPECT_EQ(compile_equation("TIME", lifetime, nullptr, -1), 0) << "a linked equation stays a number";
    const SInt16 gone = 900; // no variable has this index
    ASSERT_FALSE(entity_index_valid(gone));
    set_link_target(nullptr, kLinkToEquation, gone);
    // The item differs from the one above, so the data can match only this link and not that of
    // lifetime.
    ASSERT_TRUE(add_link(nullptr, "Sheet", "[Book1]Sheet1", "R1C2"));
    EXPECT_EQ(exchange_link_data("Sheet", "[Book1]Sheet1", "R1C2", "14"), nullptr);
}

// --- Paste Link ---

TEST_F(Links, PasteSpecialOffersPasteLinkOnlyForAnotherProgramsLink)
{
    open_population();
    auto offer = [](const std::string &service) {
        const std::string block = make_link_block(service, "[Book1]Sheet1", "R1C1");
        other_program_copies({Scrap_Offer{kLinkTarget, std::vector<UInt8>(block.begin(), block.end())}});
        LoadScrap();
    };
    offer("Sheet");
    // Static because the hook captures nothing. It is set to false on a line of its own, so that a
    // repeated run of the test in one process looks again.
    static bool looked;
    looked = false;
    set_modal_idle_hook([](DialogPtr d) {
        // The idle hook may be called many times, while the picture is to be checked once.
        if (!looked) {
            looked = true;
            expect_window_image(d, "paste_special");
        }
        return false;
    });
    EXPECT_FALSE(paste_special_dialog()) << "no answer: Paste";
    EXPECT_TRUE(looked);
    script_dialog_click(kPasteSpecialLink);
    script_dialog_click(kPasteSpecialOk);
    EXPECT_TRUE(paste_special_dialog());
    script_dialog_click(kPasteSpecialLink);
    script_dialog_click(kPasteSpecialCancel);
    EXPECT_FALSE(paste_special_dialog()) << "Cancel pastes the text";
    offer("Quorel");
    script_dialog_click(kPasteSpecialLink);
    EXPECT_FALSE(paste_special_dialog());
    // The scripted click is still waiting, which proves that no dialog took it; it is then removed
    // so that it cannot answer a later one.
    EXPECT_EQ(dialog_script_left(), 1u) << "a link of this program shows no dialog";
    clear_dialog_script();
}

// request_paste_link only notes the wish and the loop does the pasting, so the link list stays
// empty until the loop has run. The partner must exist by then, as connecting happens in that
// pass.
TEST_F(Links, PasteLinkConnectsOnTheLoopsNextPass)
{
    Sheet sheet("[Book1]Sheet1");
    open_population();
    const SInt16 lifetime = entity_named("lifetime");
    const std::string block = make_link_block("Sheet", "[Book1]Sheet1", "R1C1");
    other_program_copies({Scrap_Offer{kLinkTarget, std::vector<UInt8>(block.begin(), block.end())}});
    LoadScrap();
    set_link_target(nullptr, kLinkToEquation, lifetime);
    request_paste_link();
    EXPECT_TRUE(links().empty()) << "not before the loop's pass";
    run_loop_until_idle();
    ASSERT_EQ(links().size(), 1u);
    EXPECT_NE(links()[0]->conversation, nullptr);
    sheet.push("3");
    EXPECT_TRUE(serve_until([&] { return equation_of(lifetime) == "3"; }));

    // A partner that is not running: no link, and the user is told.
    sheet.stop();
    alerts.clear();
    set_link_target(nullptr, kLinkToEquation, entity_named("birth_rate"));
    EXPECT_FALSE(paste_link_from_clipboard());
    EXPECT_TRUE(told("Cannot initiate DDE conversation ( No conv established )"));
    EXPECT_EQ(links().size(), 1u);
}

} // namespace

// The block another program puts on the clipboard: a block made here reads back to its texts, one
// cut anywhere or with an empty or overlong text is refused. With QUOREL_SEED_DIR set the blocks
// are kept as the link block fuzz target's seeds:
//   QUOREL_SEED_DIR=tests/fuzz/corpus/link_block build/bin/test_shell --gtest_filter='LinkBlock.*'
TEST(LinkBlock, AMadeBlockReadsBackAndACutOneIsRefused)
{
    struct Case {
        const char *seed, *service, *topic, *item;
    } cases[] = {{"sheet", "Sheet", "[Book1]Sheet1", "R1C1"}, {"accents", "Caf\x8E", "Topic \x9F", "Stock"}};
    for (const Case &c : cases) {
        const std::string block = make_link_block(c.service, c.topic, c.item);
        std::string service, topic, item;
        ASSERT_TRUE(parse_link_block(reinterpret_cast<const UInt8 *>(block.data()), block.size(), &service, &topic, &item));
        EXPECT_EQ(service + topic + item, std::string(c.service) + c.topic + c.item) << c.seed;
        // The cuts run from 0 to two less than the size: a block of 26 bytes is tried at 0 to 24.
        // The length that lacks just the last byte is not tried.
        for (size_t cut = 0; cut + 1 < block.size(); ++cut)
            EXPECT_FALSE(parse_link_block(reinterpret_cast<const UInt8 *>(block.data()), cut, &service, &topic, &item))
                << c.seed << " cut at " << cut;
        if (const char *dir = std::getenv("QUOREL_SEED_DIR"))
            std::ofstream(fs::path(dir) / c.seed, std::ios::binary).write(block.data(), std::streamsize(block.size()));
    }
    // Built by hand: the two NULs in a row after the service leave the topic empty.
    const std::string empty_topic = std::string("Sheet") + '\0' + '\0' + "R1C1" + '\0' + '\0';
    std::string s, t, i;
    EXPECT_FALSE(parse_link_block(reinterpret_cast<const UInt8 *>(empty_topic.data()), empty_topic.size(), &s, &t, &i));
    // A text of 256 characters is already longer than parse_link_block accepts.
    const std::string long_item = make_link_block("Sheet", "Topic", std::string(256, 'x'));
    EXPECT_FALSE(parse_link_block(reinterpret_cast<const UInt8 *>(long_item.data()), long_item.size(), &s, &t, &i));
}
