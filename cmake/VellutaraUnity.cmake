# Batched compilation. A translation unit of this code base spends most of its time in the
# headers it reads (Qt, nlohmann::json, QCoro) rather than in its own lines, so compiling a
# folder's sources a few at a time in one unit costs a fraction of compiling them one by one.
# A batch never crosses a folder, so names local to a file (an unnamed namespace, a static
# function, a file-scope using-directive) need only be unique within their folder; adding a file
# to one folder never moves files of another into a new batch.

option(VELLUTARA_UNITY_BUILD "Compile the App, the stand-in and the suites in batches by folder" ON)

# vellutara_unity_by_folder(<target> <files per batch>): the target's .cpp sources, batched by
# folder in sorted order. Sources with SKIP_UNITY_BUILD_INCLUSION stay on their own.
function(vellutara_unity_by_folder target batch_size)
    if(NOT VELLUTARA_UNITY_BUILD)
        return()
    endif()
    get_target_property(_sources ${target} SOURCES)
    get_target_property(_target_dir ${target} SOURCE_DIR)
    list(FILTER _sources INCLUDE REGEX "\\.cpp$")
    list(SORT _sources)
    foreach(_source IN LISTS _sources)
        get_filename_component(_path "${_source}" ABSOLUTE BASE_DIR "${_target_dir}")
        get_filename_component(_dir "${_path}" DIRECTORY)
        file(RELATIVE_PATH _dir "${_target_dir}" "${_dir}")
        string(MAKE_C_IDENTIFIER "${target}_${_dir}" _key)
        if(NOT DEFINED _count_${_key})
            set(_count_${_key} 0)
        endif()
        math(EXPR _batch "${_count_${_key}} / ${batch_size}")
        math(EXPR _count_${_key} "${_count_${_key}} + 1")
        set_source_files_properties("${_source}" TARGET_DIRECTORY ${target}
            PROPERTIES UNITY_GROUP "${_key}_${_batch}")
    endforeach()
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
endfunction()
