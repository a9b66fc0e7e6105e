// console/sys_boot.h — starting a disc: open the image, power on, boot.
#pragma once
#include <cstddef>

bool sys_boot_disc(const char* path, char* err, size_t err_size); // open the image, power on, boot
