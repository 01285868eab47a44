# Layers of the program as library targets whose include roots enforce the layering.
#
# Sources include headers by their path from the repository root ("engine/tables/TableDef.h"),
# but the repository root is no include directory. Each layer gets an include root of its own
# in the build tree that holds links to its folders only; a layer's target publishes that root
# and links the layers below it. A source therefore finds the headers of its own layer and of
# the layers it links, and an include that runs upward (or sideways to a layer not linked)
# fails to compile with "No such file or directory".

# ox_layer(<target> DIRS <folder>... [DEPENDS <target>...] [EXCLUDE <regex>])
#   A static library of every .cpp under the folders (globbed, so that new files join without
#   CMake edits). A folder without sources yet gives a header-only (INTERFACE) target, so the
#   layer can be linked before its first source exists.
function(ox_layer name)
  cmake_parse_arguments(PARSE_ARGV 1 L "" "EXCLUDE" "DIRS;DEPENDS")
  set(root ${CMAKE_BINARY_DIR}/include/${name})
  set(sources)
  foreach(dir IN LISTS L_DIRS)
    get_filename_component(parent ${root}/${dir} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${dir} ${root}/${dir} SYMBOLIC)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.cpp)
    list(APPEND sources ${found})
  endforeach()
  if(L_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX "${L_EXCLUDE}")
  endif()
  if(sources)
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${root})
    target_link_libraries(${name} PUBLIC ${L_DEPENDS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${root})
    target_link_libraries(${name} INTERFACE ${L_DEPENDS})
  endif()
endfunction()
