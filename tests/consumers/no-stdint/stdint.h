/* On the include path of the checks of norvatelix.h as Visual C++ before 2010
 * sees it: that compiler has no <stdint.h>. */
#error "norvatelix.h included <stdint.h>, which this compiler lacks"
