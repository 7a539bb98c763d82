#include "output/output_start.h"

#include "output/graphs/graph_start.h"

void start_output()
{
    start_graphs();
}
