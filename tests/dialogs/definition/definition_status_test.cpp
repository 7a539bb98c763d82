// The defined status: array owners, the all-defined byte and compressed containers.
#include "tests/dialogs/definition_fixture.h"

#include "diagram/containers/container_access.h"
#include "dialogs/definition/definition_status.h"
#include "shell/links/client_links.h"
#include "shell/links/link_server.h"
#include "shell/links/link_target.h"
#include "engine/compiler/compiler.h"
#include "store/model/array_elements.h"
#include "store/model/arrayed.h"
#include "store/model/subscripts.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

class DefinedStatus : public DefinitionTest {
protected:
    static inline std::vector<SInt16> container_calls;
    static inline SInt16 container_answer = 1;

    void SetUp() override
    {
        DefinitionTest::SetUp();
        container_calls.clear();
        container_answer = 1;
    }
    // An arrayed converter over one set of `n` labels; answers the arrayed entity.
    SInt16 arrayed(const char *name, int n)
    {
        Sset_Handle set = new_sset();
        unprotect_sset(set);
        set_sset_name(set, new_text_handle("Region"));
        for (int i = 0; i < n; ++i) {
            std::string label = "r" + std::to_string(i);
            insert_sset_label(set, sset_label_count(set), new_text_handle(label.c_str()));
        }
        append_sset(Sset_List_Handle(model_sset_list(model)), set);
        SInt16 e = var('c', name);
        (*entity_at(e))->array_kind = kArrayedEntity;
        Subscript_List list = new_subscript_list(model, 1);
        append_subscript_dimension(list, set);
        (*entity_at(e))->array_info = new_array_info(list);
        EXPECT_TRUE(build_array_elements(e, list, false));
        return e;
    }
    bool all_defined() { return current_run_specs()->all_defined != 0; }
    static std::vector<SInt16> elements_of(SInt16 owner)
    {
        std::vector<SInt16> out;
        for_each_array_element(owner, [](SInt16 e, void *d) { static_cast<std::vector<SInt16> *>(d)->push_back(e); return true; },
                               &out);
        return out;
    }
};

TEST_F(DefinedStatus, TheAllDefinedByteFollowsEveryEntity)
{
    SInt16 a = var('c', "a"), b = var('c', "b");
    EXPECT_FALSE(all_defined());
    set_entity_status_flag(a, 1);
    EXPECT_FALSE(all_defined());
    set_entity_status_flag(b, 1);
    EXPECT_TRUE(all_defined());
    SInt16 c = var('c', "c"); // a new variable is not defined
    set_entity_status_flag(a, 1);
    EXPECT_FALSE(all_defined());
    set_entity_status_flag(c, 1);
    EXPECT_TRUE(all_defined());
    set_entity_status_flag(b, 0);
    EXPECT_FALSE(all_defined());
    EXPECT_EQ(undefined_entity_count(), 1);
    // A flag written elsewhere is found by the scan before the byte is set.
    (*entity_at(b))->defined = 1;
    (*entity_at(a))->defined = 0;
    set_entity_status_flag(c, 2);
    EXPECT_FALSE(all_defined());
    set_entity_status_flag(a, 1);
    EXPECT_TRUE(all_defined());
    set_entity_status_flag(9999, 1); // invalid: nothing
    EXPECT_TRUE(all_defined());
}

TEST_F(DefinedStatus, ElementsCarryTheirArrayedEntity)
{
    SInt16 owner = arrayed("sales", 3);
    const std::vector<SInt16> elements = elements_of(owner);
    ASSERT_EQ(elements.size(), 3u);
    set_entity_status_flag(elements[0], 1);
    set_entity_status_flag(elements[1], 1);
    EXPECT_EQ(defined(owner), 0);
    set_entity_status_flag(elements[2], 1);
    EXPECT_EQ(defined(owner), 1);
    EXPECT_TRUE(all_defined());
    set_entity_status_flag(elements[1], 0);
    EXPECT_EQ(defined(owner), 0);
    EXPECT_FALSE(all_defined());
}

// The element operations with the program's own routines behind them: each element takes the
// arrayed entity's kind through the kind change, and an input of an element that lies on a
// connector cycle with it is marked undefined, one that does not is left defined; a reset drops
// an element's links to other programs.
TEST_F(DefinedStatus, ElementOperationsUseTheProgramsRoutines)
{
    SInt16 owner = arrayed("sales", 2);
    const std::vector<SInt16> elements = elements_of(owner);
    ASSERT_EQ(elements.size(), 2u);
    SInt16 looped = var('c', "looped"), plain = var('c', "plain");
    wire(owner, looped);
    wire(looped, owner);
    for (SInt16 input : {looped, plain}) {
        (*entity_at(input))->defined = 1;
        ASSERT_TRUE(add_in_link(elements[0], input));
    }
    (*entity_at(owner))->kind = 'h';
    apply_to_elements(owner, false, true);
    for (SInt16 e : elements)
        EXPECT_EQ(kind(e), 'h') << "element " << e;
    EXPECT_EQ(defined(looped), 0) << "on the cycle";
    EXPECT_EQ(defined(plain), 1) << "off the cycle";

    // Resetting the elements drops their links to other programs.
    // The link server's socket goes into a folder of this test's own.
    const std::string run = ::testing::TempDir() + "quorel_element_links_" + std::to_string(getpid());
    std::filesystem::create_directories(run);
    const char *old_run = std::getenv("XDG_RUNTIME_DIR");
    const std::string saved = old_run ? old_run : "";
    setenv("XDG_RUNTIME_DIR", run.c_str(), 1);
    ASSERT_TRUE(dde_server_start());
    set_link_target(nullptr, kLinkToEquation, elements[1]);
    ASSERT_TRUE(add_link(nullptr, "Sheet", "[Book1]Sheet1", "R1C1"));
    ASSERT_TRUE(find_entity_dde_link(elements[1], kLinkToEquation));
    reset_array_elements(owner);
    EXPECT_FALSE(find_entity_dde_link(elements[1], kLinkToEquation));
    dde_server_stop();
    if (old_run)
        setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
    else
        unsetenv("XDG_RUNTIME_DIR");
    std::filesystem::remove_all(run);
}

TEST_F(DefinedStatus, AVariableInACompressedContainerUpdatesTheContainer)
{
    drawing_services().container_status_flags = [](SInt16 container) {
        container_calls.push_back(container);
        return container_answer;
    };
    SInt16 box = var('A', "Box", 300, 300);
    SInt16 inside = var('s', "Inside", 320, 320);
    rec(object_of(inside)).in_container = 1;
    rec(object_of(inside)).container_index = object_of(box);
    rec(object_of(box)).flag_word |= kCompressedBit;
    set_entity_status_flag(inside, 1);
    EXPECT_EQ(container_calls, std::vector<SInt16>{object_of(box)});
    EXPECT_EQ(defined(box), 1);
    // The same flag again still asks the container.
    container_answer = 8;
    set_entity_status_flag(inside, 1);
    EXPECT_EQ(container_calls.size(), 2u);
    EXPECT_EQ(defined(box), 8);
    // An expanded container is left alone.
    rec(object_of(box)).flag_word &= SInt16(~kCompressedBit);
    set_entity_status_flag(inside, 0);
    EXPECT_EQ(container_calls.size(), 2u);
}

TEST_F(DefinedStatus, RecompilingDependentsTellsWhenOneIsLost)
{
    SInt16 a = var('c', "a"), b = var('c', "b"), c = var('c', "c");
    wire(a, b);
    wire(b, c);
    ASSERT_EQ(define(a, "1"), 1);
    ASSERT_EQ(define(b, "a + 1"), 1);
    ASSERT_EQ(define(c, "b * 2"), 1);
    EXPECT_FALSE(recompile_dependents(a)); // b compiles again
    EXPECT_FALSE(recompile_dependents(c)); // no dependents
    EXPECT_FALSE(recompile_dependents(9999));
    set_entity_equation(entity_at(b), "a +", 3);
    EXPECT_TRUE(recompile_dependents(a));
    EXPECT_EQ(defined(b), 0);
    set_entity_equation(entity_at(b), "a + 2", 5);
    EXPECT_FALSE(recompile_dependents(a)); // only becoming defined
    EXPECT_EQ(defined(b), 1);
}

TEST_F(DefinedStatus, AConstantIsWrittenAsTheShortestTextThatReadsBack)
{
    SInt16 c = var('c', "c");
    struct Case { double value; const char *text; } cases[] = {
        {0.1, "0.1"}, {2, "2"}, {1.0 / 3, "0.3333333333333333"}, {1234567.5, "1234567.5"}, {1e-7, "1e-07"},
    };
    for (const Case &x : cases) {
        set_entity_constant_equation(c, x.value);
        EXPECT_EQ(equation(c), x.text);
        EXPECT_EQ(defined(c), 1);
        EXPECT_EQ(entity_constant_equation_value(c), x.value);
    }
}

} // namespace
