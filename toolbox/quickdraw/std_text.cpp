// Placeholder text bottlenecks until the text drawing module lands; that module defines StdText
// and StdTxMeas and removes this file.
#include "toolbox/quickdraw/port.h"

void StdText(SInt16 byteCount, const void *textBuf, Point numer, Point denom)
{
}

SInt16 StdTxMeas(SInt16 byteCount, const void *textAddr, Point *numer, Point *denom, FontInfo *info)
{
    if (info)
        *info = FontInfo{0, 0, 0, 0};
    return 0;
}
