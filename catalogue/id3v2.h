// The title and artist of an ID3v2 tag.
#pragma once
