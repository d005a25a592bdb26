# Compiling C# with Mono's compiler at build time, and the Managed folder of a data folder.

find_program(ZENTRO_MCS mcs REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_get_variable(ZENTRO_MONO_LIBDIR mono-2 libdir)
# Mono's own class libraries of its 4.5 profile: the assemblies the engine and the scripts reference,
# with everything they reference in turn.
# Cached, so that the functions below see them from every folder.
set(ZENTRO_MONO_CLASS_LIBRARY_DIR ${ZENTRO_MONO_LIBDIR}/mono/4.5 CACHE INTERNAL "")
set(ZENTRO_MONO_CLASS_LIBRARIES
    mscorlib System System.Core System.Xml System.Configuration System.Security System.Numerics Mono.Security
    CACHE INTERNAL "")

# zentro_csharp_assembly(<target> OUTPUT <dll> SOURCES <files...> [REFERENCES <dlls...>] [DEPENDS <targets...>])
# Builds a library assembly with -debug, so that the runtime's stack traces carry file and line
# (the debug symbols land beside the assembly as <dll>.mdb), and with -optimize+: without it the
# compiler marks the assembly as one whose optimisations are off, and the runtime's JIT then inlines
# none of its small members (properties, operators, Mathf): 7 to 8 per cent of a GUI pass's
# instructions. Sources are passed with absolute paths: those are the paths the traces name.
function(zentro_csharp_assembly target)
  cmake_parse_arguments(ARG "" "OUTPUT" "SOURCES;REFERENCES;DEPENDS" ${ARGN})
  set(sources)
  foreach(source ${ARG_SOURCES})
    get_filename_component(absolute ${source} ABSOLUTE)
    list(APPEND sources ${absolute})
  endforeach()
  set(references)
  foreach(reference ${ARG_REFERENCES})
    list(APPEND references -r:${reference})
  endforeach()
  get_filename_component(output_dir ${ARG_OUTPUT} DIRECTORY)
  add_custom_command(
    OUTPUT ${ARG_OUTPUT} ${ARG_OUTPUT}.mdb
    COMMAND ${CMAKE_COMMAND} -E make_directory ${output_dir}
    COMMAND ${ZENTRO_MCS} -debug -optimize+ -target:library -warnaserror+ -nologo -out:${ARG_OUTPUT} ${references} ${sources}
    DEPENDS ${sources} ${ARG_REFERENCES} ${ARG_DEPENDS}
    COMMENT "Compiling C# assembly ${ARG_OUTPUT}"
    VERBATIM)
  add_custom_target(${target} ALL DEPENDS ${ARG_OUTPUT})
endfunction()

# zentro_copy_class_libraries(<target> <managed folder>)
# Copies Mono's class libraries into a Managed folder: the runtime host loads its core library and
# every reference from the folder it is given.
function(zentro_copy_class_libraries target managed_dir)
  set(outputs)
  set(sources)
  if(NOT ZENTRO_MONO_CLASS_LIBRARIES)
    message(FATAL_ERROR "zentro_copy_class_libraries: the class library list is not known here")
  endif()
  foreach(library ${ZENTRO_MONO_CLASS_LIBRARIES})
    set(source ${ZENTRO_MONO_CLASS_LIBRARY_DIR}/${library}.dll)
    if(NOT EXISTS ${source})
      message(FATAL_ERROR "Mono class library ${source} is missing: run scripts/setup")
    endif()
    # The profile folder holds links into the global assembly cache: copy what they point at.
    file(REAL_PATH ${source} resolved)
    get_filename_component(resolved_name ${resolved} NAME)
    if(NOT resolved_name STREQUAL "${library}.dll")
      message(FATAL_ERROR "Mono class library ${source} leads to ${resolved}, of another name")
    endif()
    list(APPEND sources ${resolved})
    list(APPEND outputs ${managed_dir}/${library}.dll)
  endforeach()
  # One step for all of them: a folder's libraries are copied together, by one command.
  add_custom_command(
    OUTPUT ${outputs}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${managed_dir}
    COMMAND ${CMAKE_COMMAND} -E copy ${sources} ${managed_dir}
    DEPENDS ${sources}
    VERBATIM)
  add_custom_target(${target} ALL DEPENDS ${outputs})
endfunction()

# zentro_engine_managed_folder(<target> <managed folder>)
# A Managed folder of a test or benchmark bundle of its own: Mono's class libraries and the engine
# assembly with its debug symbols. <target> makes both.
function(zentro_engine_managed_folder target managed_dir)
  zentro_copy_class_libraries(${target}_class_libraries ${managed_dir})
  add_custom_command(
    OUTPUT ${managed_dir}/ZentroEngine.dll ${managed_dir}/ZentroEngine.dll.mdb
    COMMAND ${CMAKE_COMMAND} -E make_directory ${managed_dir}
    COMMAND ${CMAKE_COMMAND} -E copy ${ZENTRO_ENGINE_ASSEMBLY} ${ZENTRO_ENGINE_ASSEMBLY}.mdb ${managed_dir}
    DEPENDS ${ZENTRO_ENGINE_ASSEMBLY} zentro_engine_assembly
    VERBATIM)
  add_custom_target(${target} DEPENDS ${managed_dir}/ZentroEngine.dll)
  add_dependencies(${target} ${target}_class_libraries)
endfunction()

# zentro_copy_assembly(<dll> <managed folder> [<targets that build it>...])
# Copies a script assembly and its debug symbols into a Managed folder.
function(zentro_copy_assembly assembly managed_dir)
  get_filename_component(name ${assembly} NAME)
  add_custom_command(
    OUTPUT ${managed_dir}/${name}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${managed_dir}
    COMMAND ${CMAKE_COMMAND} -E copy ${assembly} ${assembly}.mdb ${managed_dir}
    DEPENDS ${assembly} ${ARGN}
    VERBATIM)
endfunction()

# zentro_managed_bundle(<target> <managed folder> ASSEMBLY <dll> ASSEMBLY_TARGET <target>
#                       SCRIPTS <dll name> SCRIPTS_TARGET <target> SOURCES <c# files...>)
# The Managed folder of a test or benchmark bundle that runs scripts of its own: the engine's folder
# (zentro_engine_managed_folder, made by <target>), the plug-in or game assembly ASSEMBLY (built by
# ASSEMBLY_TARGET) copied beside it, and the workload assembly SCRIPTS compiled from SOURCES against
# both (made by SCRIPTS_TARGET).
function(zentro_managed_bundle target managed_dir)
  cmake_parse_arguments(ARG "" "ASSEMBLY;ASSEMBLY_TARGET;SCRIPTS;SCRIPTS_TARGET" "SOURCES" ${ARGN})
  zentro_engine_managed_folder(${target} ${managed_dir})
  zentro_copy_assembly(${ARG_ASSEMBLY} ${managed_dir} ${ARG_ASSEMBLY_TARGET})
  get_filename_component(assembly_name ${ARG_ASSEMBLY} NAME)
  zentro_csharp_assembly(${ARG_SCRIPTS_TARGET}
    OUTPUT ${managed_dir}/${ARG_SCRIPTS}
    SOURCES ${ARG_SOURCES}
    REFERENCES ${ZENTRO_ENGINE_ASSEMBLY} ${managed_dir}/${assembly_name}
    DEPENDS zentro_engine_assembly ${ARG_ASSEMBLY_TARGET})
endfunction()
