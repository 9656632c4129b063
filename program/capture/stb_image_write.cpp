// The one definition of the PNG writer the screenshot runs use.
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>
