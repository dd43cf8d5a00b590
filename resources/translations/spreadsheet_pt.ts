<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="pt_PT">
<context>
    <name>QObject</name>
    <message>
        <source>Missing PKCS11 component (0x%1).</source>
        <translation>Falta o componente PKCS11 (0x%1).</translation>
    </message>
    <message>
        <source>PKCS11 Library: %1.</source>
        <translation>Biblioteca PKCS11: %1.</translation>
    </message>
    <message>
        <source>Missing Java Card component (0x%1).</source>
        <translation>Falta o componente Java Card (0x%1).</translation>
    </message>
    <message>
        <source>Java Card Library: %1.</source>
        <translation>Biblioteca Java Card: %1.</translation>
    </message>
</context>
</TS>
