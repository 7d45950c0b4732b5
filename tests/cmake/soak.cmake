# A short soak (tools/soak): the random player in every area of both loops in
# both modes, a case for each mode and area so that ctest runs them side by
# side. A case fails on a fault of either CPU, a hang, a checkpoint whose fast
# and plain paths part, or a fault's script that the program does not play
# back to the same fault. The sanitizer build runs some 20 times slower, so its
# cases play fewer frames. The soak is a tool of the development machine: a
# build without it (the Windows one) has no cases.
if(NOT TARGET vostrelan-soak)
  return()
endif()
if(VF_SANITIZE)
  set(VF_SOAK_FRAMES 20000)
  set(VF_SOAK_CHECKPOINT_FRAMES 120)
else()
  set(VF_SOAK_FRAMES 100000)
  set(VF_SOAK_CHECKPOINT_FRAMES 300)
endif()
foreach(mode mame board)
  foreach(area RANGE 0 6)
    add_test(NAME Soak.${mode}_area${area}
      COMMAND vostrelan-soak --modes ${mode} --loops 1,2 --areas ${area} --seed ${area}
        --frames ${VF_SOAK_FRAMES} --checkpoints 2 --checkpoint-frames ${VF_SOAK_CHECKPOINT_FRAMES})
  endforeach()
endforeach()
