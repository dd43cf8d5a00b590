<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ar">
<context>
    <name>QObject</name>
    <message>
        <source>Missing PKCS11 component (0x%1).</source>
        <translation>مكوّن PKCS11 مفقود (0x%1).</translation>
    </message>
    <message>
        <source>PKCS11 Library: %1.</source>
        <translation>مكتبة PKCS11: %1.</translation>
    </message>
    <message>
        <source>Missing Java Card component (0x%1).</source>
        <translation>مكوّن Java Card مفقود (0x%1).</translation>
    </message>
    <message>
        <source>Java Card Library: %1.</source>
        <translation>مكتبة Java Card: %1.</translation>
    </message>
</context>
</TS>
