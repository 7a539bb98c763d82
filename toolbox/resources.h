// The resource manager: opens resource files (the program's VAVIDED.RSR at start, others on
// request), keeps a chain of open files searched from the current one back to the first, and
// hands out resources as handles of the memory manager. A resource fetched twice is the same
// handle until it is released; a detached resource belongs to its caller. Data keep their classic
// big-endian layouts, except the types of the byte-swap hook ('vers', 'CUST', 'SIN '), which are
// turned to native order as they are loaded. A damaged file is refused whole, never read past.
#pragma once

#include "toolbox/types.h"

using StringHandle = unsigned char **;

// Opening and closing resource files. Reference numbers are positive; -1 answers a failure.
// InitResources opens VAVIDED.RSR from the folder named by the environment variable
// QUOREL_RESOURCES, else from the executable's folder; it makes the file current and answers its
// reference number (or the one from an earlier call; -1 and ResError when it cannot be opened).
SInt16 InitResources();
SInt16 OpenResFilePath(const char *path);      // a native path; makes the file current
SInt16 OpenResFile(ConstStringPtr file_name); // the same with a Mac Roman counted-string path
void CloseResFile(SInt16 ref_num);            // releases its resources; detached ones stay
SInt16 CurResFile();
void UseResFile(SInt16 ref_num);              // resFNotFound for a file not open
SInt16 HomeResFile(Handle resource);          // -1 when the handle is no resource
OSErr ResError();                             // the result of the last call of this manager

// Fetching resources. GetResource and GetNamedResource search the current file, then the files
// opened before it; the Get1 forms search the current file only. Null and resNotFound when absent.
Handle GetResource(ResType type, SInt16 id);
Handle Get1Resource(ResType type, SInt16 id);
Handle GetNamedResource(ResType type, ConstStringPtr name);
Handle Get1NamedResource(ResType type, ConstStringPtr name);
void SetResLoad(Boolean load); // false: fetched resources come as empty handles until loaded
void LoadResource(Handle resource); // reads the data again into an emptied (purged) resource

// Counting and indexing, index from 1: by id within a file, the current file first. The chained
// forms count a type and id once, as the search finds it (a later file hides the same type and id
// in earlier ones); the Get1/Count1 forms look at the current file only.
SInt16 CountResources(ResType type);
SInt16 Count1Resources(ResType type);
Handle GetIndResource(ResType type, SInt16 index);
Handle Get1IndResource(ResType type, SInt16 index);

// Information about a resource handle
void GetResInfo(Handle resource, SInt16 *id, ResType *type, Str255 name); // any pointer may be null
SInt16 GetResAttrs(Handle resource);
long SizeResource(Handle resource); // size of the data in the file; -1 when no resource
long GetResourceSizeOnDisk(Handle resource);
long GetMaxResourceSize(Handle resource);

// Giving resources back
void ReleaseResource(Handle resource); // frees the handle; the next fetch reads the file again
inline void ReleaseResource(StringHandle resource) { ReleaseResource(reinterpret_cast<Handle>(resource)); }
void DetachResource(Handle resource);  // the handle becomes the caller's to dispose of

// Strings. GetIndString gives item index (from 1) of string list 'STR#' list_id, or an empty
// string when the list or the item does not exist. GetString fetches 'STR ' id.
void GetIndString(Str255 out, SInt16 list_id, SInt16 index);
StringHandle GetString(SInt16 id);

// The byte-swap hook: called with the resource's type, its data and size each time a resource of
// one of the listed types is loaded (at most 8 types). At start the manager's own swap is
// installed for 'vers' (the 16-bit country code at byte 4), 'CUST' (the 32-bit word at its
// start) and 'SIN ' (360 16-bit values); it does nothing on a big-endian machine.
using ResourceSwapProcPtr = void (*)(ResType type, Ptr data, Size size);
void SetResourceSwapHook(const ResType *types, int count, ResourceSwapProcPtr proc);
void swap_resource_fields(ResType type, Ptr data, Size size);
