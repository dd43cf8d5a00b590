/*
 * The reader Qt uses for the resources DecodedPictures publishes. canRead peeks at most maxSize
 * bytes and checks that they start as such a name. read looks the kept picture up by those bytes,
 * then consumes them, and it answers once. Peeking leaves the device where it was, so option and
 * read see the same name.
 */
#include "ui/framework/DecodedPictureHandler.h"

#include "ui/framework/DecodedPictures.h"

#include <QIODevice>
#include <QImage>
#include <QVariant>

bool DecodedPictureHandler::canRead() const
{
    return !m_read && device() != nullptr && DecodedPictures::names(device()->peek(DecodedPictures::maxSize()));
}

bool DecodedPictureHandler::read(QImage* image)
{
    if (!canRead()) {
        return false;
    }
    const QImage picture = named();
    // The name bytes are consumed and m_read is set even when they name no kept picture, so a
    // second read is refused by canRead.
    device()->read(DecodedPictures::maxSize());
    m_read = true;
    if (picture.isNull()) {
        return false;
    }
    *image = picture;
    return true;
}

bool DecodedPictureHandler::supportsOption(ImageOption option) const
{
    return option == Size || option == ImageFormat;
}

QVariant DecodedPictureHandler::option(ImageOption option) const
{
    // Each call looks the picture up again; its size and format come from the kept image, and
    // nothing is decoded.
    const QImage picture = named();
    if (option == Size) {
        return picture.size();
    }
    if (option == ImageFormat) {
        return int(picture.format());
    }
    return {};
}

QImage DecodedPictureHandler::named() const
{
    return device() == nullptr ? QImage() : DecodedPictures::find(device()->peek(DecodedPictures::maxSize()));
}
