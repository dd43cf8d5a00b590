/*
 * The plugin claims CanRead only when Qt asks for the suffix by name; the device is never looked
 * at. create gives each device a fresh handler.
 */
#include "ui/framework/DecodedPicturePlugin.h"

#include "ui/framework/DecodedPictureHandler.h"
#include "ui/framework/DecodedPictures.h"

QImageIOPlugin::Capabilities DecodedPicturePlugin::capabilities(QIODevice* device, const QByteArray& format) const
{
    Q_UNUSED(device)
    return format == DecodedPictures::suffix() ? CanRead : Capabilities();
}

QImageIOHandler* DecodedPicturePlugin::create(QIODevice* device, const QByteArray& format) const
{
    auto* handler = new DecodedPictureHandler;
    handler->setDevice(device);
    handler->setFormat(format);
    return handler;
}
