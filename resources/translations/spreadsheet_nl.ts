<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="nl">
<context>
    <name>QObject</name>
    <message>
        <source>Missing PKCS11 component (0x%1).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>PKCS11 Library: %1.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Missing Java Card component (0x%1).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Java Card Library: %1.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
</TS>
