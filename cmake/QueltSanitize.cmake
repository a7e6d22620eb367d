# QUELT_SANITIZE builds everything with AddressSanitizer and
# UndefinedBehaviorSanitizer; any undefined behaviour stops the program, so a
# test that meets it fails. CI builds the library tests this way in a folder
# of its own beside the normal build.
option(QUELT_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
if(QUELT_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined)
endif()
