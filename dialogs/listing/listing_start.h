// Start-up of the listing modules: the store's entries for the entity index, the sorted name
// index and the equation view record, the compiler's name look-up, and the rebuilds that the
// shell, the tools and the clipboard ask for.
#pragma once

void install_equation_listing();
