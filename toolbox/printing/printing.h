// The Printing Manager: print records (TPrint), the page setup and job dialogs, and print jobs
// whose printing port draws each page into a Cairo PDF page at 72 units per inch. A job goes to a
// PDF file the user names, to the system's print command (lp) when there is one, or, for tests,
// to one PNG file a page drawn with the same code. Only one job runs at a time.
#pragma once

#include "toolbox/pictures/pict.h"
#include "toolbox/quickdraw/port.h"

#include <string>
#include <vector>

// --- The print record ---

// The 120-byte record, field for field at its classic offsets (host order in memory; a document
// stores its 16-bit fields big-endian). This driver keeps its own settings in printX:
// the paper, the orientation, the destination, black-and-white printing and the job's pages.
struct TPrInfo {
    SInt16 iDev;
    SInt16 iVRes; // units per inch: 72
    SInt16 iHRes;
    Rect rPage;   // the printable page; its top-left is (0, 0)
};
struct TPrStl {
    SInt16 wDev;   // the driver's device word
    SInt16 iPageV; // paper height in points, as oriented
    SInt16 iPageH; // paper width
    SInt8 bPort;
    UInt8 feed;
};
struct TPrXInfo {
    SInt16 iRowBytes, iBandV, iBandH, iDevBytes, iBands;
    UInt8 bPatScale, bUlThick, bUlOffset, bUlShadow, scan, bXInfoX;
};
struct TPrJob {
    SInt16 iFstPage; // +62: first page of the range
    SInt16 iLstPage; // +64: last page
    SInt16 iCopies;  // +66: 1..99
    UInt8 bJDocLoop; // +68: 1 (spool loop: the program draws each copy), 0 draft loop
    UInt8 fFromUsr;
    UInt8 pIdleProc[4]; // +70: unused 32-bit fields, kept as bytes (they are not aligned)
    UInt8 pFileName[4];
    SInt16 iFileVol;
    UInt8 bFileVers;
    UInt8 bJobX;
};
struct TPrint {
    SInt16 iPrVersion; // +0
    TPrInfo prInfo;    // +2 (rPage at +8)
    Rect rPaper;       // +16: the sheet, in the page's coordinates
    TPrStl prStl;      // +24
    TPrInfo prInfoPT;  // +32
    TPrXInfo prXInfo;  // +46
    TPrJob prJob;      // +62
    SInt16 printX[19]; // +82: this driver's settings (kPrintX... below)
};
using TPPrint = TPrint *;
using THPrint = TPrint **;
static_assert(sizeof(TPrint) == 120, "the print record is 120 bytes");

// The words of printX this driver uses
enum : int {
    kPrintXPaper = 0,        // a Print_Paper
    kPrintXOrientation = 1,  // 0 portrait, 1 landscape
    kPrintXDestination = 2,  // a Print_Destination
    kPrintXBlackAndWhite = 3, // 1: print in two colours (greys)
    kPrintXJobPages = 4,     // the job's pages, as the job dialog found them; PrOpenDoc takes them (0: not known)
};
enum Print_Paper : SInt16 { kPaperLetter = 0, kPaperLegal = 1, kPaperA4 = 2, kPaperA5 = 3, kPaperKinds = 4 };
enum Print_Destination : SInt16 { kPrintToFile = 0, kPrintToPrinter = 1 };
enum : SInt16 { kPrintRecordVersion = 3, kPrintDevice = 0x5100, kPrintMaxCopies = 99, iPrPgMax = 9999 };
enum : UInt8 { bDraftLoop = 0, bSpoolLoop = 1 };

// Print errors (PrError)
enum : OSErr { iPrAbort = 128, iPrSavPFil = -1, iIOAbort = -27, iMemFullErr = -108 };

// --- The driver ---

// PrOpen and PrClose bracket every use of the calls below (they nest); PrOpen clears the print
// error. PrError answers the error of the last call; PrSetError sets it (128: the user stopped).
void PrOpen();
void PrClose();
OSErr PrError();
void PrSetError(OSErr err);

// PrintDefault fills a record with the defaults: US Letter portrait, rPage (0, 0, 730, 552),
// pages 1 to 9999, one copy, the spool loop, to a PDF file, in colour. PrValidate brings a
// record to this driver's terms (a foreign or damaged record gets the defaults; the page and
// paper rectangles are worked out again from the paper and orientation; copies 1..99) and
// answers true when it changed anything. paramErr for a null or short handle.
void PrintDefault(THPrint hPrint);
Boolean PrValidate(THPrint hPrint);
// The page rectangle and sheet size of a paper and orientation (points).
void print_paper_geometry(Print_Paper paper, bool landscape, Rect *page, Rect *sheet);

// The page setup dialog (paper and orientation) and the job dialog (pages, copies, a PDF file
// or the printer, black and white). Each answers true when the user confirmed, having changed
// the record. The job dialog takes the record's iFstPage..iLstPage as the job's pages and keeps
// the chosen range within them; for a PDF file it then asks for the file's name (SFPutFile,
// which asks before replacing a file), and Cancel there cancels the job.
Boolean PrStlDialog(THPrint hPrint);
Boolean PrJobDialog(THPrint hPrint);

// --- Jobs ---

// The printing port: a colour port (negative portVersion) whose bottleneck procedures draw into
// the current page. Its port rectangle and visible region are rPage; SetPort(&port->gPort).
struct Print_Job;
struct TPrPort {
    GrafPort gPort;
    QDProcs gProcs;
    Print_Job *job;
    bool allocated; // made by PrOpenDoc, freed by PrCloseDoc
};
using TPPrPort = TPrPort *;

struct TPrStatus {
    SInt16 iTotPages, iCurPage, iTotCopies, iCurCopy, iTotBands, iCurBand;
    Boolean fPgDirty, fImaging;
    THPrint hPrint;
    TPPrPort pPrPort;
    PicHandle hPic;
};
using TPPrStatus = TPrStatus *;

// Opens the job for the record (with the file the job dialog named) and answers its port, made
// current; the port is the caller's record when given, else a new one. On failure PrError is
// set and the port still answered, drawing nothing, so that PrCloseDoc may follow as usual.
TPPrPort PrOpenDoc(THPrint hPrint, TPPrPort pPrPort, Ptr pIOBuf);
// Pages. When the job dialog before this job knew the job's pages, pages outside
// iFstPage..iLstPage (counted again from 1 for each copy) come out as no sheet at all.
// pPageFrame is ignored.
void PrOpenPage(TPPrPort pPrPort, const Rect *pPageFrame);
void PrClosePage(TPPrPort pPrPort);
// Ends the document: a PDF file is written in one piece (a failure sets PrError and leaves no
// part of it behind, nor changes a file it was to replace); a printer job's spool file is made,
// and in the draft loop handed to the print command at once. Frees a port PrOpenDoc made.
void PrCloseDoc(TPPrPort pPrPort);
// Prints the spool file of the last job that went to the printer (through the print command,
// then removes it); nothing for the other destinations. The status gets the sheets made.
void PrPicFile(THPrint hPrint, TPPrPort pPrPort, Ptr pIOBuf, Ptr pDevBuf, TPPrStatus prStatus);

// The colours the job's printer shows: 256 for a PDF or a colour printer, 2 when the job asked
// for black and white (colours then print as greys).
SInt16 print_port_colour_count(TPPrPort port);
Boolean print_command_available(); // the system has a print command

// --- The system's print command and tests ---

// How a printer job reaches the printer. Tests replace these so that nothing is ever printed.
struct Print_Services {
    // The path of the print command, or empty when the system has none (default: lp on PATH).
    std::string (*find_print_command)();
    // Runs the program argv[0] with the argument vector (no shell), waits for it and answers its
    // exit status; -1 when it could not be started.
    int (*run_print_command)(const std::vector<std::string> &argv);
};
Print_Services &print_services();
void reset_print_services();

// The test destination: while a folder is set, every job draws its sheets into PNG images of the
// sheet's size (1 pixel a point, white paper) named page-1.png, page-2.png ... in the order they
// come out, instead of a PDF; the job dialog then asks for no file. Empty turns it off.
void set_print_png_folder(const std::string &utf8_folder);
