# Parse and scanner tables of the SQL processor, generated at build time.
#
#   ox_parse_tables(<target>
#     [GRAMMAR <file.y> PARSER_CLASS <class> PREFIX <prefix>]
#     [LEXER <file.l> LEXER_CLASS <class>])
#
# GRAMMAR: bison builds the LALR(1) automaton (conflicts are errors unless %expect declares
# them); ox_tablegen writes it in the runtime's table layout as <prefix>_YYA ... <prefix>_YYR,
# together with <class>::yyparse and <class>::yyaction (the rules' actions), into
# <prefix>_tables.cpp, and the token numbers into <prefix>_tokens.h (namespace <prefix>).
# LEXER: ox_tablegen builds the scanner's automaton from the rules file and writes it with
# <class>::yylex and <class>::yyaction into <class>_scanner.cpp.
# The generated files are added to the target; their folder is on its include path.
# tools/tablegen/main.cpp and the headers of LexFile and GrammarFile describe the formats.

find_program(OX_BISON_EXECUTABLE bison REQUIRED)

if(NOT TARGET ox_tablegen)
  file(GLOB OX_TABLEGEN_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/../tools/tablegen/*.cpp)
  add_executable(ox_tablegen ${OX_TABLEGEN_SOURCES})
endif()

function(ox_parse_tables target)
  cmake_parse_arguments(PARSE_ARGV 1 OPT "" "GRAMMAR;PARSER_CLASS;PREFIX;LEXER;LEXER_CLASS" "")
  if(OPT_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "ox_parse_tables: unexpected arguments ${OPT_UNPARSED_ARGUMENTS}")
  endif()
  set(out ${CMAKE_CURRENT_BINARY_DIR}/parsetables/${target})
  file(MAKE_DIRECTORY ${out})

  if(OPT_GRAMMAR)
    if(NOT OPT_PARSER_CLASS OR NOT OPT_PREFIX)
      message(FATAL_ERROR "ox_parse_tables: GRAMMAR needs PARSER_CLASS and PREFIX")
    endif()
    get_filename_component(grammar ${OPT_GRAMMAR} ABSOLUTE)
    set(base ${out}/${OPT_PREFIX})
    add_custom_command(
      OUTPUT ${base}_tables.cpp ${base}_tokens.h
      COMMAND ${OX_BISON_EXECUTABLE} -Wall -Werror=conflicts-sr -Werror=conflicts-rr
              -Dlr.default-reduction=accepting --xml=${base}.xml --defines=${base}.bison.h
              -o ${base}.bison.c ${grammar}
      COMMAND ox_tablegen parser --grammar ${grammar} --xml ${base}.xml
              --header ${base}.bison.h --class ${OPT_PARSER_CLASS} --prefix ${OPT_PREFIX}
              --out ${base}_tables.cpp --tokens ${base}_tokens.h
      DEPENDS ${grammar} ox_tablegen
      COMMENT "Parse tables from ${OPT_GRAMMAR}"
      VERBATIM)
    target_sources(${target} PRIVATE ${base}_tables.cpp ${base}_tokens.h)
  endif()

  if(OPT_LEXER)
    if(NOT OPT_LEXER_CLASS)
      message(FATAL_ERROR "ox_parse_tables: LEXER needs LEXER_CLASS")
    endif()
    get_filename_component(rules ${OPT_LEXER} ABSOLUTE)
    set(scanner ${out}/${OPT_LEXER_CLASS}_scanner.cpp)
    add_custom_command(
      OUTPUT ${scanner}
      COMMAND ox_tablegen lexer --rules ${rules} --class ${OPT_LEXER_CLASS} --out ${scanner}
      DEPENDS ${rules} ox_tablegen
      COMMENT "Scanner tables from ${OPT_LEXER}"
      VERBATIM)
    target_sources(${target} PRIVATE ${scanner})
  endif()

  target_include_directories(${target} PUBLIC ${out})
endfunction()
