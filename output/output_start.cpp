#include "output/output_start.h"

void start_output()
{
}
