// A consumer reaches tavo's public header and nothing else: this file stops the consumer's build
// when one of tavo's internal headers can be included, under its own name or from its folder.
#if !__has_include(<tavo.h>)
#error "tavo.h is not on the consumer's include path"
#endif
#if __has_include("table_format.h") || __has_include("internal/table_format.h")
#error "tavo's internal header table_format.h is on the consumer's include path"
#endif
#if __has_include("table_search.h") || __has_include("internal/table_search.h")
#error "tavo's internal header table_search.h is on the consumer's include path"
#endif
#if __has_include("file_reading.h") || __has_include("internal/file_reading.h")
#error "tavo's internal header file_reading.h is on the consumer's include path"
#endif
#if __has_include("accelerator.h") || __has_include("internal/accelerator.h")
#error "tavo's internal header accelerator.h is on the consumer's include path"
#endif
#if __has_include("accelerator_leaves.h") || __has_include("internal/accelerator_leaves.h")
#error "tavo's internal header accelerator_leaves.h is on the consumer's include path"
#endif
#if __has_include("table_encoding.h") || __has_include("internal/table_encoding.h")
#error "tavo's internal header table_encoding.h is on the consumer's include path"
#endif
#if __has_include("tablekit.h") || __has_include("internal/tablekit.h")
#error "tavo's internal header tablekit.h is on the consumer's include path"
#endif
