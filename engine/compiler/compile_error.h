// The exception that abandons a failed compilation back to the entry of the compiler; the
// message and the selection are in the compiler state.
#pragma once

struct Compile_Error {};
