// The program's own pictures (resources/icons), compiled into the windows library.
#pragma once

// Makes the pictures available under ":/icons/"; cheap to call again.
void LoadIcons();
