// Copying objects of one document into another (pages, their resources,
// annotations). Every object reached is copied once per map, so what
// several copies share stays shared. A damaged file is copied as far as it
// holds: a reference to an object the file does not have is null, as a
// reader takes it, and a stream whose data cannot be read comes over
// empty, whatever error reading it raises (a memory error too, when the
// stream claims a length the file cannot hold). All functions run inside
// fz_try; the map is a plain C object.
#pragma once

#include "platform/pdfcontext.h"

struct TGraftMap;

// A map for copies into Dst.
TGraftMap* NewGraftMap(fz_context* ctx, pdf_document* dst);
// Null is allowed; never throws.
void DropGraftMap(fz_context* ctx, TGraftMap* map);
// The copy of Obj in the map's target: a new reference (nullptr for null).
// Objects of one map come from one source document.
pdf_obj* GraftObject(fz_context* ctx, TGraftMap* map, pdf_obj* obj);
// Inserts a copy of page PageFrom (0-based) of Src at PageTo (0-based,
// the page count appends), with the entries it inherits from its tree.
void GraftPage(fz_context* ctx, TGraftMap* map, int pageTo, pdf_document* src, int pageFrom);
