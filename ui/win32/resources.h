// Resource numbers of tarifupdate.rc, shared with the code that loads them.
#pragma once

#define kIconId 1
