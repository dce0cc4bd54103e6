# Fails when an object file that calls the lookups many times, as a lexer does, defines or calls
# an out-of-line copy of a lookup's fast path (or of a lambda of one): a compiler kept
# hasProperty, getProps, a predicate, a decoder's ASCII path or a span's start as a function of
# its own at some call site instead of inlining it; or reaches generalCategory's table through a
# guard or a call.
#   cmake -DNM=nm -DOBJECTS="a.o;b.o" -P inline_fast_path.cmake
foreach(object IN LISTS OBJECTS)
  execute_process(COMMAND "${NM}" -C "${object}" OUTPUT_VARIABLE symbols RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${NM} -C ${object} failed")
  endif()
  string(REGEX MATCHALL
    "tavo::(PropTable::(hasProperty|getProps)|isAlphanumeric|isWhitespace|decodeUtf8|decodeUtf16|spanIdentifier|detail::(lookup|upperWord|leafProps|bmpWordIn|wordBit|valueByte|ByteReader::read|BitReader::read|decodeAt|span<|identifier<))[^\n]*\\)( const)?(::[{]lambda[^\n]*)?\n"
    outOfLine "${symbols}")
  if(outOfLine)
    list(JOIN outOfLine "\n  " shown)
    message(FATAL_ERROR "${object} keeps the fast path out of line:\n  ${shown}")
  endif()
  # generalCategory reads builtinCategoriesData, a constant: no guard of a function-local static,
  # no call of builtinCategories, and no copy of its own.
  string(REGEX MATCHALL "[^\n]*(tavo::generalCategory|tavo::builtinCategories\\(\\))[^\n]*\n" guarded
    "${symbols}")
  if(guarded)
    list(JOIN guarded "\n  " shown)
    message(FATAL_ERROR "${object} reaches generalCategory's table other than as a constant:\n  ${shown}")
  endif()
endforeach()
list(LENGTH OBJECTS n)
message("the lookups are inlined at every call site in ${n} object files")
