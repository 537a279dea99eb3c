# The layer graph, the one place it is written: both builds (CMakeLists.txt
# and cmake/windows.cmake) make their libraries from it, and tools/check-layers
# reads it for the include rule. One entry a layer, lowest first:
#   "<layer>:<folder>:<the layers it stands on>"
# A layer's library is kalmiron_<layer>; it compiles against its own folder
# and those of every layer it stands on, directly or through others.
set(KALMIRON_LAYERS
  "host:platform/host:"
  "drive:platform/drive:host"
  "console:platform/console:host"
  "process:platform/process:host"
  "runtime:runtime:host drive console process"
  "screen:screen:runtime"
  "conversion:conversion:screen"
  "main:main:conversion"
  "command:command:runtime"
)

# kalmiron_layers(): the library of every layer, linked to the layers it stands
# on and to what the host's build puts in KALMIRON_HOST_LINKS_<layer> (its
# system libraries).
function(kalmiron_layers)
  foreach(entry ${KALMIRON_LAYERS})
    string(REPLACE ":" ";" parts "${entry}")
    list(GET parts 0 layer)
    list(GET parts 1 folder)
    list(GET parts 2 below)
    set(links)
    if(below)
      string(REPLACE " " ";" below "${below}")
      foreach(lower ${below})
        list(APPEND links kalmiron_${lower})
      endforeach()
    endif()
    kalmiron_layer(kalmiron_${layer} FOLDERS ${folder} LINKS ${links} ${KALMIRON_HOST_LINKS_${layer}})
  endforeach()
endfunction()
