#include "platform/pdfgraft.h"

struct TGraftMap {
  pdf_document* dst;
  pdf_document* src;  // set by the first object copied
  int len;            // entries of dstFromSrc
  int* dstFromSrc;    // source object number -> its copy's number, 0: not copied yet
};

TGraftMap* NewGraftMap(fz_context* ctx, pdf_document* dst) {
  TGraftMap* map = fz_malloc_struct(ctx, TGraftMap);
  map->dst = pdf_keep_document(ctx, dst);
  return map;
}

void DropGraftMap(fz_context* ctx, TGraftMap* map) {
  if (!map) return;
  pdf_drop_document(ctx, map->src);
  pdf_drop_document(ctx, map->dst);
  fz_free(ctx, map->dstFromSrc);
  fz_free(ctx, map);
}

namespace {

// The slot of source object Num, the table grown to the source's current
// size (objects MuPDF makes while it shows a page come after the file's).
int* SlotOf(fz_context* ctx, TGraftMap* map, int num) {
  if (num >= map->len) {
    const int len = pdf_xref_len(ctx, map->src);
    map->dstFromSrc = fz_realloc_array(ctx, map->dstFromSrc, len, int);
    for (int i = map->len; i < len; ++i) map->dstFromSrc[i] = 0;
    map->len = len;
  }
  return &map->dstFromSrc[num];
}

// Whether the /Length of stream Num, read as MuPDF reads it to load the
// raw data from the file, could be that of data in the file. MuPDF asks
// for memory of that length before it reads: an absurd one (negative, or
// longer than the file) is the stream's fault, not the machine's, and is
// not asked. A stream held in memory (made or changed here) is read from
// there.
bool LengthFitsFile(fz_context* ctx, pdf_document* src, pdf_obj* dict, int num) {
  if (pdf_get_xref_entry_no_null(ctx, src, num)->stm_buf) return true;
  const int64_t n = pdf_dict_get_int(ctx, dict, PDF_NAME(Length));
  return n >= 0 && (src->file_size <= 0 || n <= src->file_size);
}

// The raw data of stream Ref (number Num), or nullptr when it cannot be
// read. A memory error for a stream of a length the file holds is one.
fz_buffer* RawStreamOrNull(fz_context* ctx, pdf_document* src, pdf_obj* ref, int num) {
  if (!LengthFitsFile(ctx, src, pdf_resolve_indirect(ctx, ref), num)) {
    fz_warn(ctx, "stream (%d 0 R) copied empty: its length cannot be", num);
    return nullptr;
  }
  fz_buffer* data = nullptr;
  fz_var(data);
  fz_try(ctx) data = pdf_load_raw_stream_number(ctx, src, num);
  fz_catch(ctx) {
    if (fz_caught(ctx) == FZ_ERROR_MEMORY) fz_rethrow(ctx);
    fz_warn(ctx, "stream (%d 0 R) copied empty: %s", num, fz_caught_message(ctx));
    data = nullptr;
  }
  return data;
}

// The copy of indirect object Ref (in range) under the new number Num.
pdf_obj* CopyIndirect(fz_context* ctx, TGraftMap* map, pdf_obj* ref, int num, int newNum) {
  pdf_obj* copy = nullptr;
  pdf_obj* out = nullptr;
  fz_buffer* data = nullptr;
  fz_var(copy);
  fz_var(out);
  fz_var(data);
  fz_try(ctx) {
    // A missing or unreadable object resolves to null.
    copy = GraftObject(ctx, map, pdf_resolve_indirect(ctx, ref));
    pdf_update_object(ctx, map->dst, newNum, copy);
    out = pdf_new_indirect(ctx, map->dst, newNum, 0);
    if (pdf_is_stream(ctx, ref)) {
      data = RawStreamOrNull(ctx, map->src, ref, num);
      if (data) {
        pdf_update_stream(ctx, map->dst, out, data, 1);
      } else {
        pdf_dict_del(ctx, copy, PDF_NAME(Filter));
        pdf_dict_del(ctx, copy, PDF_NAME(DecodeParms));
        data = fz_new_buffer(ctx, 1);
        pdf_update_stream(ctx, map->dst, out, data, 0);
      }
    }
  }
  fz_always(ctx) {
    fz_drop_buffer(ctx, data);
    pdf_drop_obj(ctx, copy);
  }
  fz_catch(ctx) {
    pdf_drop_obj(ctx, out);
    fz_rethrow(ctx);
  }
  return out;
}

}  // namespace

pdf_obj* GraftObject(fz_context* ctx, TGraftMap* map, pdf_obj* obj) {
  // Names, numbers, strings and null belong to no document.
  pdf_document* src = pdf_get_bound_document(ctx, obj);
  if (!src) return pdf_keep_obj(ctx, obj);
  if (!map->src) map->src = pdf_keep_document(ctx, src);
  else if (map->src != src) fz_throw(ctx, FZ_ERROR_GENERIC, "objects copied through one map come from one document");

  if (pdf_is_indirect(ctx, obj)) {
    const int num = pdf_to_num(ctx, obj);
    // A reference to an object the file does not have is null.
    if (num <= 0 || num >= pdf_xref_len(ctx, src)) return nullptr;
    if (const int known = *SlotOf(ctx, map, num)) return pdf_new_indirect(ctx, map->dst, known, 0);
    // The number first, so that an object that names itself finds its copy.
    const int newNum = pdf_create_object(ctx, map->dst);
    *SlotOf(ctx, map, num) = newNum;
    return CopyIndirect(ctx, map, obj, num, newNum);
  }

  if (pdf_is_dict(ctx, obj)) {
    const int n = pdf_dict_len(ctx, obj);
    pdf_obj* dict = pdf_new_dict(ctx, map->dst, n);
    fz_try(ctx) {
      for (int i = 0; i < n; ++i)
        pdf_dict_put_drop(ctx, dict, pdf_dict_get_key(ctx, obj, i), GraftObject(ctx, map, pdf_dict_get_val(ctx, obj, i)));
    }
    fz_catch(ctx) {
      pdf_drop_obj(ctx, dict);
      fz_rethrow(ctx);
    }
    return dict;
  }
  if (pdf_is_array(ctx, obj)) {
    const int n = pdf_array_len(ctx, obj);
    pdf_obj* array = pdf_new_array(ctx, map->dst, n);
    fz_try(ctx) {
      for (int i = 0; i < n; ++i) pdf_array_push_drop(ctx, array, GraftObject(ctx, map, pdf_array_get(ctx, obj, i)));
    }
    fz_catch(ctx) {
      pdf_drop_obj(ctx, array);
      fz_rethrow(ctx);
    }
    return array;
  }
  return pdf_keep_obj(ctx, obj);
}

void GraftPage(fz_context* ctx, TGraftMap* map, int pageTo, pdf_document* src, int pageFrom) {
  // What a page shows, its own or inherited from the page tree; the tree
  // of the source is left as it is.
  static pdf_obj* const Copied[] = {PDF_NAME(Contents), PDF_NAME(Resources), PDF_NAME(MediaBox),
                                    PDF_NAME(CropBox),  PDF_NAME(BleedBox),  PDF_NAME(TrimBox),
                                    PDF_NAME(ArtBox),   PDF_NAME(Rotate),    PDF_NAME(UserUnit)};
  pdf_obj* srcPage = pdf_lookup_page_obj(ctx, src, pageFrom);
  pdf_obj* page = pdf_new_dict(ctx, map->dst, 8);
  pdf_obj* ref = nullptr;
  fz_var(ref);
  fz_try(ctx) {
    pdf_dict_put(ctx, page, PDF_NAME(Type), PDF_NAME(Page));
    for (pdf_obj* key : Copied) {
      pdf_obj* value = pdf_dict_get_inheritable(ctx, srcPage, key);
      if (value) pdf_dict_put_drop(ctx, page, key, GraftObject(ctx, map, value));
    }
    ref = pdf_add_object(ctx, map->dst, page);
    pdf_insert_page(ctx, map->dst, pageTo, ref);
  }
  fz_always(ctx) {
    pdf_drop_obj(ctx, ref);
    pdf_drop_obj(ctx, page);
  }
  fz_catch(ctx) fz_rethrow(ctx);
}
