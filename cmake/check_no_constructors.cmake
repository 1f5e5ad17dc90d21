# Fails when an object of the module has a constructor or destructor of a
# global: the module starts without the C runtime's start-up code, which
# would have run them.
foreach(object IN LISTS OBJECTS)
    execute_process(COMMAND ${OBJDUMP} -h ${object} OUTPUT_VARIABLE sections RESULT_VARIABLE failed)
    if(failed)
        message(FATAL_ERROR "cannot read the sections of ${object}")
    endif()
    if(sections MATCHES "\\.(ctors|dtors|init_array|fini_array)")
        message(FATAL_ERROR "${object} has a constructor of a global, which the module never runs")
    endif()
endforeach()
