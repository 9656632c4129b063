// The PNG reader the screenshot tests check written files with.
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>
