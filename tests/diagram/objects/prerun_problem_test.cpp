// The readiness check before a run shows the undefined variables on the diagram and goes to the
// last of them; an aggregate's stored status is worked out from its members first.
#include "engine/run/prerun_checks.h"
#include "tests/diagram/diagram_fixture.h"

namespace {

class Prerun_Problem : public DiagramTest {};

TEST_F(Prerun_Problem, TheViewGoesToTheLastUndefinedVariable)
{
    const SInt16 a = add_entity('c', 100, 100, "a");
    const SInt16 b = add_entity('c', 200, 300, "b");
    const SInt16 c = add_entity('c', 300, 100, "c");
    for (SInt16 o : {a, b, c})
        (*entity_at(entity_of(o)))->defined = o == c ? 1 : 0;
    current_draw_specs()->check_state = 0; // the check shows what it finds
    SInt16 problem = -1;
    SInt32 problem_object = -1;
    EXPECT_FALSE(check_run_ready(&problem, &problem_object));
    EXPECT_EQ(problem_object, b) << "the last one shown, not the first";
}

} // namespace
