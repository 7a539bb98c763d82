#include "shell/document_windows.h"

// Until the window layer builds the document's windows there are none to show or take away.
OSErr open_document_windows(Book_Handle)
{
    return noErr;
}

void close_document_windows(Book_Handle) {}
