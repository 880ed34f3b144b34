# The control is built as one library per layer. A layer shows those that link it only its own
# folder, under one name (an include reads "codecs/CodecManager.h"), so that an include of a layer
# that is not linked, which is every layer above, fails to build.
#
#   kora486_include_root(<target> <PUBLIC|INTERFACE> <name> <folder>)
#
# makes <build>/include-roots/<name>/<name> a link to <folder> and puts <build>/include-roots/<name>
# on the target's include path.
function(kora486_include_root target scope name folder)
    set(root "${CMAKE_BINARY_DIR}/include-roots/${name}")
    file(MAKE_DIRECTORY "${root}")
    file(CREATE_LINK "${folder}" "${root}/${name}" SYMBOLIC)
    target_include_directories(${target} ${scope} "${root}")
endfunction()
