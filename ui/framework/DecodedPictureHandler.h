#pragma once

#include <QImageIOHandler>

// Qt's reader of a resource that names a picture the program decoded already
// (ui/framework/DecodedPictures.h): it reads the few bytes of the name and answers with that picture,
// shared, once; a name of no kept picture reads as nothing.
class DecodedPictureHandler : public QImageIOHandler
{
public:
    bool canRead() const override;
    bool read(QImage* image) override;
    bool supportsOption(ImageOption option) const override;
    QVariant option(ImageOption option) const override;

private:
    // The kept picture the device names; null for none.
    QImage named() const;

    bool m_read = false;
};
