#pragma once
// The chat view: the inline markup of chat text, its rendering into the
// rich-text control, the conversions back into markup, and the page stores
// of the chat view and the composer.

#include "richtext/RichTextControl.h"
#include "view/ChatPage.h"
#include "view/FastStrings.h"
#include "view/Markup.h"
#include "view/MarkupText.h"
#include "view/PageStore.h"
#include "view/PictureEntry.h"
#include "view/PictureRtf.h"
#include "view/SmileyFaces.h"
#include "view/SmileyImages.h"
#include "view/TabRow.h"
