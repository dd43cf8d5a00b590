#pragma once

class QTreeWidget;

// How large an information tree's texts are, and from what length a text is repeated as a tool tip
// (the column may cut it). The defaults are the certificate viewers' look.
struct InformationTreeLook
{
    int pixelSize = 13;
    int longLabel = 35;
    int longValue = 65;
};

// The look the information trees (the certificate viewers' "General Information", the token
// information list) get once every row is in place: labels bold and values normal at the look's
// size, long texts repeated as tool tips, and the top-level labels in the theme's primary font
// colour. GUI thread only.
void styleInformationTree(QTreeWidget* tree, const InformationTreeLook& look = InformationTreeLook());
