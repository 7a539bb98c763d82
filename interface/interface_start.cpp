#include "interface/interface_start.h"

void start_interface()
{
}
