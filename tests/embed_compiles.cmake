# The sources that tavo-table embed writes compile, in GNU C++17 (CMake's default dialect) and in
# ISO C++17, beside every header of the C and C++ standard libraries that defines macros, for
# names that embed accepts and for a table file whose name holds a line break and a CR.
#   cmake -DTOOL=tavo-table -DCXX=c++ -DINCLUDE=dir-of-tavo.h -DTABLE=props.bin -DWORK=dir
#         -P embed_compiles.cmake
include("${CMAKE_CURRENT_LIST_DIR}/run_step.cmake")
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
# A file name that would inject code if it reached the comment's line as it is.
set(odd "${WORK}/props.bin\nint injected = 42\r#define SWALLOW")
file(COPY_FILE "${TABLE}" "${odd}")
set(headers cassert cerrno cfloat cinttypes climits clocale cmath csetjmp csignal cstdarg cstddef
  cstdint cstdio cstdlib cstring ctime cwchar cwctype atomic)
set(plain "${TABLE}")
foreach(name IN ITEMS table tavo_table props identifiers Eve PRIME Signal T1 lexer_table)
  # By variable name, so that the odd file's name stays one argument.
  foreach(which IN ITEMS plain odd)
    run_step("${TOOL}" embed "${${which}}" ${name})
    set(unit "")
    foreach(h IN LISTS headers)
      string(APPEND unit "#include <${h}>\n")
    endforeach()
    string(APPEND unit "#include <tavo.h>\n${out}\nint injected = 0;\n"
      "int main() {\n    tavo::PropTable t(nullptr);\n"
      "    return t.loadImage(${name}, sizeof ${name}) ? injected : 1;\n}\n")
    file(WRITE "${WORK}/${name}-${which}.cpp" "${unit}")
    foreach(std IN ITEMS gnu++17 c++17)
      run_step("${CXX}" -std=${std} -fsyntax-only -Wall -Werror "-I${INCLUDE}"
        "${WORK}/${name}-${which}.cpp")
    endforeach()
  endforeach()
endforeach()
message("embed's output compiles for every name it accepts")
