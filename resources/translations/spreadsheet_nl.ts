<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="nl">
<context>
    <name>ACNetworkManager</name>
    <message>
        <source>Error in server while processing your request. Please confirm the data</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>RequestID not found</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Password is wrong</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Attribute Certificate&apos;s serial number not found</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Issuer is incorrect</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The serial number doesn&apos;t match with the Issuer</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Revocation reason invalid</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1.
Error code %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unknown error.
Error code %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No Attribute Certificates to synchronize.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>CertificatePassword</name>
    <message>
        <source>Dialog</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Certificate password</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Insert password</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>OK</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ConfigureProxyDialog</name>
    <message>
        <source>Configure Proxy</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Protocol</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Host Name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Port</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Username</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Password</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Enable authentication options</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Test</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Please contact the system administrator of your company for more information on which information to use.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No Proxy</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>SOCKS V5</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>HTTP</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>HTTP caching</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>FTP caching</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The value of the &apos;Host Name&apos; can not be empty.
</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The value of the &apos;Port&apos; can not be empty.
</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The value of the &apos;Username&apos; can not be empty.
</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The value of the &apos;Password&apos; can not be empty.
</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The proxy settings could not be saved.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Testing the connection...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The connection was established successfully.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Error establishing the connection. Error = %1.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The value of the &apos;Port&apos; must be a number from 1 to %1.
</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>DigitalIdFileOffer</name>
    <message>
        <source>Would you like to save your certificate on a P12 File?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Your digital ID cannot be saved as a P12 file (0x%1).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Exporting Digital ID to a p12 file.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>Features</name>
    <message>
        <source>Session failed.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to import the Digital ID. Cannot read from file (0x%1).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to import the Digital ID. Digital ID or Certificate already exist (0x%1).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to import the Digital ID. The format of the Digital ID file is invalid (0x%1).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to import the Digital ID. The Digital ID file needs a different password (0x%1).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to import the Digital ID. Token out of memory (0x%1).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to import the Digital ID. Private Key already exist, the Digital ID has not been imported (0x%1).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to import the Digital ID. Key size is smaller than 768 bits (0x%1).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to import the Digital ID. Key size is larger than 2048 bits (0x%1).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to import the Digital ID (0x%1).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cannot read from file (0x%1).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Certificate already exist (0x%1).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The format of the Certificate file is invalid (0x%1).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Token out of memory (0x%1).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>(0x%1).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to import the Attribute Certificate. </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to import the Certificate. </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the file cannot be read</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the file holds no certificate</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the certificate is already on the token</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the token is out of memory</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the token refused the certificate</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The PUK has previously been entered incorrectly.
WARNING: You have only 1 attempt left!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The PUK has previously been entered incorrectly.
WARNING: Repeated login failures may lock the token!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Now importing CA certificates from
%1.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>no session could be opened on the token</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the token refused the log-in with the new PIN</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to imported the Certificate. The format of the Certificate file is invalid (0x%1).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to import one or more certificate files:

%1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to wipe the token. Puk incorrect (0x%1).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to initialize the token. Pin incorrect (0x%1).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to wipe the token. Puk invalid (0x%1).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to initialize the token. Pin invalid (0x%1).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to wipe the token. Pin blocked (0x%1).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to initialize the token. Pin blocked (0x%1).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to wipe the token. Device error (0x%1).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to initialize the token. Device error (0x%1).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to delete object (0x%1).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Object deleted successfully.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unable to save object. Cannot read object contents (0x%1).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unable to save object. Cannot access file (0x%1).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to save the Certificate. The format of the Certificate file is invalid (0x%1).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Object is saved successfully.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to save the Attribute Certificate. The format of the Attribute Certificate file is invalid (0x%1).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to save (0x%1).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The token contents have been dumped successfully.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The token was not recycled because the javacard version is minor than 6 (0x%1).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The token was not recycled (0x%1).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The token was recycled successfully.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to delete the Digital ID from the token (0x%1).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The Digital ID was deleted successfully from the token.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Digital ID &apos;%1&apos; was exported successfully.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to export Digital ID. The format of the Digital ID is invalid (0x%1).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to export Digital ID. Password is wrong (0x%1).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to export Digital ID. Occured an error on openssl (0x%1).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to export Digital ID (0x%1).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The Digital ID was transferred successfully.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to transfer the Digital ID. Token out of memory (0x%1).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to transfer the Digital ID. The private key belonging to the Digital ID is non-exportable (0x%1).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to transfer the Digital ID. There is no private key for this certificate (0x%1).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to transfer the Digital ID (0x%1).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unable to contact token.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Your key pair is in token, but is not possible get certificate. If you have any questions please, contact your RA.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Get Certificate Chain...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>You should have a key pair compatible in token. If you have any questions please, contact your RA.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Generating key pair...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The key pair has not been generated. Error: (0x%1)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>A value of the key pair can not be read (0x%1). Please contact your RA.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Key pair generated with success!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Your request is not yet available to continue the process. If you have any questions please, contact your RA.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cannot read contents of the &apos;modulus&apos; object (0x%1). Please contact your RA.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cannot read contents of the &apos;exponent&apos; object (0x%1). Please contact your RA.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The certificate request cannot be built (%1). Please contact your RA.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed! Session not open.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>An error occured while signing P10. Please contact your RA (0x%1).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to imported the Certficate. Login error... (0x%1).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to open your certificate (0x%1). Please contact your RA.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Importing CA Certificates...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Your certificate was imported sucessfully</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Your certificate is on token</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to import your certificate. Token out of memory (0x%1).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to import your certificate. The format of the Certificate file is invalid (0x%1).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to import your certificate. Cannot read from file (0x%1).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to import your certificate (0x%1).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cannot write object contents (0x%1). Please contact your RA.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the public key</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the private key</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>a certificate of your key pair</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the certificate &apos;%1&apos;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Your new certificate could not be paired with its key pair on the token (0x%1).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Your new certificate is on the token without its key, so it cannot be used.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Your key pair and its other certificates are as they were before.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The token did not let these be put back as they were: %1.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Please contact your RA.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to imported the CA Certificate. The format of the Certificate file is invalid (0x%1)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Your certificate chain was imported sucessfully</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to imported the Attribute Certficate. Login error... (0x%1).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No certificates were found to synchronize.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Synchronized %1 new certificate successfully</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Synchronized %1 new certificates successfully</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Error generation the Key Pair. Crypto Api error (0x%1).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The key was found or generated successfully</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Error generating the key pair. Crypto Api error (0x%1).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Error signing the Certificate Request. Crypto Api error (0x%1).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to open the Certificate (0x%1). Please contact your RA.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>An error occured while reading your Certificate. Please contact your RA.Crypto Api error (0x%1).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The User certificate is stored in your store.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The process finished unsuccessfully (0x%1). Please contact your RA.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>An error occured while reading the Root Certificate (0x%1). Please contact your RA.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The Root certificate is stored in your Root store.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>An error occured while reading the CA Certificate (0x%1). Please contact your RA.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The CA certificate is stored in your CA store.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The process finished successfully. Your certificate is in your personal store.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to export Digital ID. A file with that name exists already (0x%1).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to export Digital ID. Cannot write the file (0x%1).</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>IssuingTokenFlow</name>
    <message>
        <source>
Importing User Certificate...</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>KSU_Application</name>
    <message>
        <source>Error</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>What do you want to do? &lt;br&gt;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Restart</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Exit</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>LockedCredential</name>
    <message>
        <source>The PIN is now locked. The PUK unlocks it: &quot;%1&quot;, then &quot;%2&quot;.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The PUK is now locked: it can no longer unlock the PIN or wipe the token. If you have any questions please, contact your RA.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>Tarnwick Desk</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Token initialized successfully.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>TextLabel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Token List</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>RadioButton</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to load software. Missing PKCS11 component (0x%1).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to load software. Invalid PKCS11 component (0x%1).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to load software. PKCS11 component failed (0x%1).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>PKCS11 Library: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to load software. Missing Java Card component (0x%1).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Java Card Library: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to load software. Invalid Java Card component (0x%1).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to load software. Java Card component failed (0x%1).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Token Name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Status</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Type</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Label</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Private</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Issued to</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Issued by</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Expiration Date</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Token</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Open</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Quit</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Connection with Corvane...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Verifying if a key pair is in your token...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Syncronize attribute certificates...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Defining passphrase...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Building certificate in Personal Store</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Exporting Digital ID to a p12 file.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>List Token Objects</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>List Attribute Certifcates</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Initialize Token</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Wipe Token</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Recycle Token</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Dump Token Contents</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Show Token Information</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Manage PIN/PUK</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Query Unknown Token</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Change PIN Timeout</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Show Digital ID Details</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Transfer Digital ID</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Delete Digital ID</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Check Expiration</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Export Digital ID</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Configure Firefox</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Version Info</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>About</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>About Tarnwick</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Show Private Objects</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Import Digital ID</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Import Certificate</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Delete Object</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Edit Label</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Show Details</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save Object</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Register in Windows</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Import Attribute Certificate</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Configure Proxy</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Tokens</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Digital IDs</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Self enrollment</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Renewal</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Preferences</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Tasks</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Help</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>reading...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>absent</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Reader with Token &apos;%1&apos; is removed.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Reader &apos;%1&apos; is removed.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Another application updated the token &apos;%1&apos;.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>updating...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>A token is inserted to the reader &apos;%1&apos;.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Token &apos;%1&apos; is removed.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Reader &apos;%1&apos; is inserted.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>locked</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>PIN locked</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>PUK locked</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>operational</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>uninitialized</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Blank Token</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unknown Label</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>unspecified</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Token Objects</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 (%2 bits)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Data Object</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Certificate</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Attribute Certificate</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unknown</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Public Key</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Private Key</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Yes</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Token &apos;%1&apos; Objects</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Are you sure you want to delete the object with the label &apos;%1&apos;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Object is being deleted.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Token objects are being listed.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Listing the token&apos;s objects failed (0x%1).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Digital IDs are being read.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Certificate File (*.cer)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save Certificate</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Certificate File (*.pem)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Object is being saved.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The certificate was not registered in Windows (0x%1).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The certificate &apos;%1&apos; will be registered in Windows.

Do you really want to register the certificate in Windows?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Certificate &apos;%1&apos; was not registered in Windows.
It was not possible to find the private key of the certificate.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The certificate &apos;%1&apos; was not registered in Windows (0x%2).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The certificate &apos;%1&apos; was registered in Windows successfully.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Information about tarnwick were dumped successfully.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The operation could not be started.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Error querying the pin object (0x%1). See in information of the token the state of the PIN. If you have any questions please, contact your RA.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Token is wiped successfully.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Token is initialized successfully.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Terminating the Current Applet will remove any access to the Digital ID currently stored on this token.

Are you sure you want to terminate the current Applet ?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Token is being recycled.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Dumping a token&apos;s contents may potentially disclose sensitive information, such as private data objects. No private keys however will be disclosed.

Are you sure you want to continue with the dump?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Token Contents File (*.tkn)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Token contents is being dumped.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The token is not recognised as a Java Card (0x%1).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Object label is changed successfully.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The PIN is unlocked successfully.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The PIN is changed successfully.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The PUK is changed successfully.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Your PIN was successfully changed!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The timeout value has been changed successfully.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The configurations was saved sucessfully</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Tarnwick Keystead
Version %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 version %2
Copyright (C) Brondel.
All rights reserved.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>This product includes %1,
licensed under the Apache License, Version 2.0.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>You may obtain a copy of the License at
%1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The Digital ID is imported successfully.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The Certificate is imported successfully.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Token Attribute Certificates</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save Atrribute Certificate</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No Operational Token with Attributes Certificates</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Token &apos;%1&apos;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The certificate is revoked. Corvane error: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The certificate is valid.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No Digital ID about to expire in the next 30 days.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Are you sure you want to transfer the digital ID:
Issued to: %1
Issued By: %2
Expiration Date: %3</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Should the CA Certificates belong to the Digital ID be imported?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>There is no token ready to take the Digital ID.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unable to contact token.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Digital ID is being transferred.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Are you sure you want to delete the digital ID from the token:
Issued to: %1
Issued By: %2
Expiration Date: %3</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to delete the Digital ID from the token (0x%1).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Digital ID is being deleted.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed export Digital ID. The Digital ID&apos;s key pair isn&apos;t exportable (0x%1)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed export Digital ID. There is no private key (0x%1)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to export Digital ID (0x%1).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Self-Enrollment</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Syncronize with Corvane...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The request ID is for a renewal process. If you want to renew your certificate, please press the R button on the main screen of Tarnwick. If you have any questions, please contact your RA.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Your request is not yet available to continue the process. If you have any questions please, contact your RA.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The order is revoked or rejected. If you have any questions please, contact your RA.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Your request is in a state that does not allow the process to continue. If you have any questions please, contact your RA.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Your request is in an invalid state. If you have any questions please, contact your RA.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>An error occured, please check your request ID. If you have any questions please, contact your RA.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The request ID is not for a renewal process. If you want to issue a new certificate, please press the X button on the main screen of Tarnwick. If you have any questions, please contact your RA.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>You don&apos;t have any Digital ID installed on computer. If you have any questions please, contact your RA.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>NetworkManager</name>
    <message>
        <source>The signature does not match with the certificate you are trying to renew. Please, contact your RA to more informations.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>PinLengthRule</name>
    <message>
        <source>PUK length less than
minimum (%1 bytes).
</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>PIN length less than
minimum (%1 bytes).
</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>PUK length more than
maximum (%1 bytes).
</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>PIN length more than
maximum (%1 bytes).
</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>PUK not equal to confirmed PUK.
</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>PIN not equal to confirmed PIN.
</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>PutOnlyData</name>
    <message>
        <source>Dialog</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Enter name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Enter name for the new card</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>OK</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Enter a name for the card.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>A card name cannot hold a backslash.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>A card name cannot hold control characters.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>A card name can have at most %1 characters.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>QAuthTimeOut</name>
    <message>
        <source>Dialog</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Changing PIN timeout value for 
&apos;&apos;:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Set new Timeout value (sec.):</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>PIN timeout disabled</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>OK</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The minimum value for the timeout is 20, and the maximum 1800.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Changing PIN timeout value for 
&apos;%1&apos;:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Error querying the pin object (0x%1).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Timeout value less than minimum 
(%1 seconds).
</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Timeout value more than maximum 
(%1 seconds).
</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The timeout value is being changed.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cannot write object contents (0x%1). Token out of memory (0x%1).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cannot write object contents (0x%1). Please contact your RA.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>QCertificate</name>
    <message>
        <source>Undefined</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> (%1 bits)</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>QChangeLoginDialog</name>
    <message>
        <source>Change PIN</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Token Label</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Enter Old PIN</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Enter New PIN</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Confirm New PIN</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>OK</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>This is the last trial, enter the correct PIN otherwise the token will be locked.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Change PUK</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Enter Old PUK</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Enter New PUK</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Confirm New PUK</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unlock PIN</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Enter PUK</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Change Transport PIN</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Enter transport PIN</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Error querying the pin object (0x%1).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The PUK has previously been entered incorrectly.
WARNING: You have only 1 attempt left!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The PUK has previously been entered incorrectly.
WARNING: Repeated login failures may lock the token!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The PUK is being changed.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The PIN is being unlocked.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The transport PIN is being changed.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The PIN is being changed.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Operation failed. PUK Incorrect (0x%1).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Operation failed. PUK Locked (0x%1).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Operation failed. The saved state of the token is invalid (0x%1).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Token not present(0x%1).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Token removed before the operation could complete (0x%1).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Operation failed (0x%1).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Operation failed. PIN Incorrect (0x%1).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Operation failed. PIN Locked (0x%1).</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>QCheckCertificatesDialog</name>
    <message>
        <source>Dialog</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Certificate Expiration Warning</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>One or more Certificates have expired or about to expire in the next 30 days. 
Please contact your certificate provider to renew them.
Failure to do so will render the certificates unusable after they have expired.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Don&apos;t show this warning again for these certificates</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>View Certificate</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Close</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Issued to</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Issued by</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Expiration Date</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Certificate Store</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Personal</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The choice could not be saved in the user settings file %1.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>QDefineEmail</name>
    <message>
        <source>Dialog</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Amendment email</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Current email</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>New email</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Product to be renewed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Confirm</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>If you pretend change the current email,  insert a new email to be changed. Keep the field blank if you want to use the same email.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Please confirm if the email is correct.
</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>QDefinePassphrase</name>
    <message>
        <source>Dialog</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Enter renewal password</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Re-enter renewal password</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Product to be renewed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Confirm</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>This password is used to manage the certificate (issuing, revocation, etc...). Please keep it safe, you can need it in the future.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Passphrase must have length between
%1 and %2 characters.
</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Passphrase must contains only letters and/or numbers.
</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Passphrase not equal to confirmed Passphrase.
</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>QEditLabelDialog</name>
    <message>
        <source>Dialog</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Edit Label</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>OK</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The label is being edited.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>QImportCertificateDialog</name>
    <message>
        <source>Dialog</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Import Certificate</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Certificate File</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Import CA certificates</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>OK</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Select a Certificate file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The Certificate is being imported.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>QImportDigitalIDDialog</name>
    <message>
        <source>Dialog</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Import Digital ID</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Digital ID File</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Digital ID Password</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Label on Token</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Set the ID label to a non default value</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Import CA certificates</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>OK</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Select a Digital ID file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The Digital ID is being imported.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>QInitTokenDialog</name>
    <message>
        <source>Initialize Token</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Token Model</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Token Profile</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Default Profile</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Token Label</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Enter PUK</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Confirm PUK</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Enter PIN</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Confirm PIN</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Import CA Certificates</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Back</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>OK</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Next</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Initializing a Token will delete all existing data stored on it.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Wipe Token</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> Wiping a Token will delete all existing data stored on it.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 wiped!
%2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Recycle Token</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> Recycling a Token will delete all existing data stored on it.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 recycled!
%2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 initialized!
%2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Your token is being</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>This operation may take up to 90 seconds to complete.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Lable length more than maximum (32 bytes).
</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Empty value, you must provide a label.
</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Select CA Certificates Folder (*.p7b, *.der, *.cer, *.crt)</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>QInstallFirefoxDialog</name>
    <message>
        <source>Dialog</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Tarnwick Firefox Installer</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Please select a browser from the list below and press the
Install button to start the installation of Tarnwick.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unable to find any Firefox or Netscape browser.

Please install a browser first and then run the
Tarnwick Firefox Installer again.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Install</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Uninstall</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Close</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failure. Browser was not found. Try to install Mozilla Firefox 32bits.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Installing Tarnwick in %1...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Tarnwick has been sucessfully installed in %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Success. %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Tarnwick failed to install in %1 (0x%2)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failure. %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Removing Tarnwick from %1...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Tarnwick has been sucessfully uninstalled from %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Tarnwick failed to uninstall from %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 has no profile yet. Start it once, so that it makes one, then install again.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Folder searched: %1</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>QJavaCardManager</name>
    <message>
        <source>Used %1 / Maximum %2</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>QLoginDialog</name>
    <message>
        <source>Login</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Login to &apos;&apos;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Enter PIN</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>OK</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>This is the last trial, enter the correct PIN otherwise the token will be locked.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Error querying the pin object (0x%1).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Login to &apos;%1&apos;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The PIN has previously been entered incorrectly.
WARNING: You have only 1 attempt left!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The PIN has previously been entered incorrectly.
WARNING: You have only %1 attempts left!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Login failed. PIN Incorrect (0x%1).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Login failed. The token is locked (0x%1).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Login failed. The saved state of the token is invalid (0x%1).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The token has a transport PIN, which needs to be changed first (0x%1).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Please remove the token and insert it again (0x%1).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Login failed (0x%1).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The PIN is being checked.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>QManageLoginDialog</name>
    <message>
        <source>Manage PIN/PUK</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unlock PIN</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Change PIN</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Change Transport PIN</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Change PUK</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>OK</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>QMessageDialog</name>
    <message>
        <source>Dialog</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Information</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>OK</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save to File</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Close</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Question</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Yes</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Error</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save Error Details</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to save error. Cannot access file (0x%1).</source>
        <translation type="unfinished"></translation>
    </message>
</context>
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
    <message>
        <source>An error occurred</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unable to start the software, missing configuration file (0x%1).
%2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unable to start the software, missing vendor information (0x%1).
%2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unable to start the software, missing theme folder (0x%1).
%2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to load software. %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unable to start the software. Missing component (0x%1).
%2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>CSP Library</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Common Dialogs</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Java Card Handling Library</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>PKCS #11 Cryptoki Library</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>PKCS #11 Library wrapper with automatic login</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Task Manager</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Secure Messaging Library</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Kit Library</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Tarnwick Credential Provider</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Read-write card-module (pkcs#15 compliant)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Trusted Root CA&apos;s</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Intermediate CA&apos;s</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>It is a folder, not a file.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The file is empty.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The file is not a text file.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The file holds no settings.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unable to start the software, cannot read the configuration file (0x%1).
%2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unable to start the software, invalid configuration file (0x%1).
%2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The machine registry hive %1 does not exist.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The machine registry hive %1 cannot be read.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The machine registry hive %1 names no installation folder: the value &quot;%2&quot; of HKEY_LOCAL_MACHINE\%3 is missing, empty or unreadable.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unknown error. Reply isn&apos;t recognized.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Error in personalization. Please, contact your RA to more informations.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The token inserted in reader was not registered to receive the certificate.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The certificate requested was not found. Please, contact your RA to more informations.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The personalization password is not correct. Please, contact your RA to more informations.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The biometric capture result is anomaly. Please, contact your RA to more informations.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The issuer of the response is not valid.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Please try again. If the error persists, contact your RA.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The server is not communicating. %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1
Error code %2.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1
Error code %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unknown error.
Error code %2.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unknown error.
Error code %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No certificates were received. Please try again. If the error persists, contact your RA.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Connection Refused Error</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Remote Host Closed Error</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Host Not Found Error</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Time out Error</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Operation Canceled Error</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>SSL configurations are wrong!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Temporary Network Failure Error</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Please verify if you are connected to the Internet...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Proxy Connection Refused Error</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Proxy Connection Closed Error</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Proxy Not Found Error</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Proxy Time out Error</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unknown Proxy Error</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Content Access Denied</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Authentication Required Error</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Content ReSend Error</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Protocol Unknown Error</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Protocol Invalid Operation Error</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Protocol Failure</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The server address &quot;%1&quot; is not an HTTPS address.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>SSL error. %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Network error: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Common Name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Organization Unit</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Organization</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Locality</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>State</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Country</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Email</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Telehpone</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Domain Component</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>UPN</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Other Name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>DNS</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>X400Name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Edit Party Name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>URI</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>IP Address</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Serial Number</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Street Address</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Postal Code</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Business</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Postal Address</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>House ID</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Print Value</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Service information</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Authorization Information</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ident information</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Policy Authority information</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Group Name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>First attribute field holds</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Holder Data</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Employee Number</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>CPF</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Other</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Friendly Name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Autonomous Attribute Certificate</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Content Version</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The order&apos;s &quot;%1&quot; holds control characters, which no certificate may carry. If you have any questions please, contact your RA.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The order&apos;s &quot;%1&quot; is longer than the %2 characters a certificate allows. If you have any questions please, contact your RA.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>QPKCSManager</name>
    <message>
        <source>Unknown Token</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>User</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>QSelectDigitalIDDialog</name>
    <message>
        <source>Dialog</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Select Digital ID</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>OK</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>It was not possible get a Digital ID (0x%1).</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>QSelectTokenDialog</name>
    <message>
        <source>Dialog</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Select Token</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>OK</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Error querying the pin object (0x%1). See in information of the token the state of the PIN. If you have any questions please, contact your RA.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>QShowTokenInfoDialog</name>
    <message>
        <source>Token Information</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Save to file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Close</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Blank Token</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Copy</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Copy all</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unable to contact token.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Token Label</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Token Serial Number</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Token Model</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Series Completion</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Yes</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>ATR</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Applet Version</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Recycle Count</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Secure Messaging Enable</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Registry Card Type</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>CSP</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>PIN Status</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>PIN Length</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Maximum %1 bytes, Minimum %2 bytes</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>PIN Timeout</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Last Pin Change</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>day(s) ago</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>today</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>PUK Status</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>PIN Retries (Left/Maximum)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Public Memory</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Private Memory</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Un-Initialized</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>PIN LOCKED</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>One final attempt left to enter the PIN correctly</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>PIN has been entered incorrectly at least once</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>PIN is still set to transport value and must be changed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>PIN OK</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>One final attempt left to enter the PUK correctly</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>PUK LOCKED</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>PUK has been entered incorrectly at least once</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>PUK OK</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>not available</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Total &gt;= %1K bytes / %2 free bytes / %3 used bytes</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>seconds</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>disabled</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>unknown</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The information was copied.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The entire information was copied.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save Token Information</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The file was saved sucessfully</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to save. (0x%1)</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>QVersionInfoDialog</name>
    <message>
        <source>Version Information</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Product Information</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Product Name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Version</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Build</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Distribution</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Installed Files</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save to File</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Close</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Description</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>File Name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>File Version</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Tarnwick Desk</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Product Name: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Product Version: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Product Build: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Product Distribution: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>not installed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>unknown version</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Operating system: %1, %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save Version information</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to save (0x%1).</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>QViewAttrCertificateDialog</name>
    <message>
        <source>Dialog</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Attribute Certificate Information</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>General Information</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Certification Path</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Verify</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save to File</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Close</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Issued to</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Issued by</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Expiration Date</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The information was copied.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The entire information was copied.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The information cannot be displayed because a problem was found.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Version:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Serial Number:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Holder Information</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Issuer Information</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Valid not before:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Valid not after:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Copy</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Copy all</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No Attributes present</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Attributes</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Authentication</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Identity Access</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Charging Identity</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Group</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Role</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Holder Data</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Role Name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Role Authority</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Extensions</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Yes</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>QViewCertificateDialog</name>
    <message>
        <source>Dialog</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Certificate Information</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>General Information</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Certification Path</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Verify</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save to File</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Close</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Issued to</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Issued by</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Expiration Date</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Certificate Store</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save Certificate</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to save (0x%1).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Object is saved successfully.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The information was copied.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The entire information was copied.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Digital Signature</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Non Repudiation</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Key Encipherment</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Data Encipherment</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Key Agreement</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Certificate Signing</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>CRL Signing</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Encryption</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Server Authentication</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Client Authentication</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Code Signing</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Secure Email</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>IPSec Endpoint Authentication</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>IPSec Tunnel Authentication</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>IPSec User Authentication</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Time Stamping</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>OCSP Authentication</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Version:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Serial Number:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Owner Information</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Issuer Information</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Usage</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Extended Usage</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Issuing date:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Expiration date:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>SHA1 Fingerprint:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>MD5 Fingerprint:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Public Key:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The certificate has expired</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The certificate will expire today</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The certificate will expire in %1 days</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Status:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Copy</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Copy all</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to verifying (0x%1). 
Reason: The issuer certificate could not be found</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to verifying (0x%1). 
Reason: CRL of a certificate could not be found</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to verifying (0x%1). 
Reason: Certificate signature could not be decrypted</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to verifying (0x%1). 
Reason: Public key in the certificate could not be read</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to verifying (0x%1). 
Reason: Signature of the certificate is invalid</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to verifying (0x%1). 
Reason: Certificate is not yet valid: the notBefore date is after the current time</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to verifying (0x%1). 
Reason: Certificate has expired: that is the notAfter date is before the current time</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to verifying (0x%1). 
Reason: CRL is not yet valid</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to verifying (0x%1). 
Reason: CRL has expired</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to verifying (0x%1). 
Reason: Self signed certificate and it cannot be found in the list of trusted certificates</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to verifying (0x%1). 
Reason: Self signed certificate in certificate chain. The certificate chain could be built up using the untrusted certificates but the root could not be found locally</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to verifying (0x%1). 
Reason: Issuer certificate of a locally looked up certificate could not be found. This normally means the list of trusted certificates is not complete</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to verifying (0x%1). 
Reason: No signatures could be verified because the chain contains only one certificate and it is not self signed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to verifying (0x%1). 
Reason: Certificate has been revoked.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to verifying (0x%1). 
Reason: CA certificate is invalid. Either it is not a CA or its extensions are not consistent with the supplied purpose</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to verifying (0x%1). 
Reason: Root CA is not marked as trusted for the specified purpose</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to verifying (0x%1). 
Reason: Root CA is marked to reject the specified purpose</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to verifying (0x%1). 
Reason: A certificate extension had an invalid value or some value inconsistent with other extensions</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The issuer name is invalid (0x%1).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The subject name is invalid (0x%1).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Invalid not before date (0x%1).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Invalid expiry date (0x%1).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Certificate not valid yet (0x%1).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The certificate is expired (0x%1).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The stack of the certificates is invalid (0x%1).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unable to find issuer certificate (0x%1).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The public key of the issuer is invalid (0x%1).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The signature from certificate is invalid (0x%1).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Certificate chain is invalid or incomplete (0x%1).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to verifying (0x%1). 
Reason: The response is invalid</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to verifying (0x%1). 
Reason: The connection failed.
Verify the Internet connection and firewall/antivirus settings</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to verifying (0x%1). 
Reason: The signature is wrong</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to verifying (0x%1). 
Reason: The OCSP adress is wrong</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to verifying (0x%1). 
Reason: Out of memory</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to verifying (0x%1). 
Reason: Unknown error</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to verifying (0x%1). 
Reason: Without access to verify the certificate</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to verifying (0x%1). 
Reason: It is required a signature</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to verifying (0x%1). 
Reason: Unknown error, try later please</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to verifying (0x%1). 
Reason: An internal error occurred</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to verifying (0x%1). 
Reason: The CA Certificate was not found</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The Certificate is Good</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to verifying (0x%1). 
Reason: Certificate revoked</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to verifying (0x%1). 
Reason: Certificate is not recognized by OCSP</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to verifying (0x%1). 
Reason: The CA was not found</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to verifying (0x%1). 
Reason: The OCSP response was inconclusive</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>It was not possible verify the certificate, please try again (0x%1).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>It was not possible verify the certificate, please try again.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The certificate is being verified.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>QWaitDialog</name>
    <message>
        <source>Dialog</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>QueryUnknown</name>
    <message>
        <source>Dialog</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unknown Java Card</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Registry key for this Java Card:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Copy to clipboard</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Copy a registry settings from a Known Java Card:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save Registry File</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Apply Settings</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The text was copied sucessfully.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The card key &apos;%1&apos; cannot name a registry key.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The ATR of the card could not be read, so the card cannot be registered.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>A smart card named &apos;%1&apos; is registered already. Do you want to replace its registration with this card&apos;s ATR?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The registry settings for &apos;%1&apos; have successfully been copied from the settings for &apos;%2&apos;.

You should now be able to initialise the token.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The settings hold characters that a registry file cannot store (only Latin-1 characters). Choose a name without them, or apply the settings directly.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unable to save object. Cannot access file (0x%1).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The registry file has been written successfully</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unable to open %1 for reading</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unable to write the value &apos;%1&apos; in %2 (0x%3).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unable to open %1 for writing</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unable to write %1 and %2 in the registry (0x%3).</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>QueryUnknownMessage</name>
    <message>
        <source>Unknown ATR</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Copy to clipboard </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Close</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The ATR for this card is not registered correctly for use in Microsoft CryptoAPI applications. Please report this ATR and the type of card to %1. You can copy the ATR to the clipboard for use in e-mail messages by clicking &quot;Copy to clipboard&quot;.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>Renewal</name>
    <message>
        <source>It was not possible get the certificate value.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>It wasn&apos;t possible get the certificate, please try again.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>An error occured while signing. Please contact your RA.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Error: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>It was not possible to do the signature</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The Digital ID selected was not found in Windows Store (0x%1). Please contact your RA.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The algorithm specified is invalid (0x%1). Please contact your RA.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The key set of Digital ID selected was not found in Windows Store (0x%1). Please contact your RA.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The key of Digital ID selected was not found in Windows Store, probably it is on token (0x%1). Please contact your RA.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The key of Digital ID selected was not found in Windows Store (0x%1). Please contact your RA.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Error signing the data. Crypto Api error (0x%1).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>It was not possible get the certificate value (0x%1).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The key of the Digital ID selected was not found on the token. Please start the renewal again.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unfortunately the Digital ID selected is on token. Please confirm if the Digital ID chosen is the correct.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The server sent no renewal term to sign. Please contact your RA.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Start issuing process?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The key or certificate is invalid.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>You did not select a token, you will have to start the whole process over again.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unable to contact token.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>SEHardware</name>
    <message>
        <source>Unable to contact token.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Token isn&apos;t recognized.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Token is initialized successfully.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Connection with Corvane was successfully.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>SESoftware</name>
    <message>
        <source>Generating key pair...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Your request is in an invalid state. If you have any questions please, contact your RA.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Building P10...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Get certificate...</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>SelectFolderST</name>
    <message>
        <source>Dialog</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Select Folder</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Select folder to store your
pkcs12 file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>P12 FIle Password</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Re-enter P12 File Password</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>OK</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Select SoftToken Folder</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Select folder to store your pkcs12 file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>You don&apos;t have permissions to write in path
&apos;%1&apos;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The chosen folder already contains a file with the chosen name.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Password not equal to confirmed Password.
</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Password must have length between
%1 and %2 characters.
</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>SelfEnrollment</name>
    <message>
        <source>Dialog</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Login</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Self enrollment</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Order ID</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Password</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>OK</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The Proxy configuration is active. To disable it go to the Preferences Menu.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Renewal</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Login...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The text box is empty.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The Request ID is too long.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The format of RequestID is invalid</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The password is empty.
</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The password is too long.
</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Check the request id. Please try again.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The key or certificate is invalid.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ShowPersonalDataDialog</name>
    <message>
        <source>Dialog</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Personal data  -  Confirmation</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Please confirm personal information above.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Confirm</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sign</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Renewal Request</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>If you agree with the request data above, click on Sign button to sign and confirm the operation.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>List name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Value</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>SignaturePolicy</name>
    <message>
        <source>The renewal signature needs the configuration value &quot;%1&quot;: the SHA-256 digest of the signature policy document as 64 hexadecimal digits.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The renewal signature needs the configuration value &quot;%1&quot;: the URL of the signature policy document in printable ASCII without blanks.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TokenFlow</name>
    <message>
        <source>Unable to contact token.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Session failed.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TokenImportDialog</name>
    <message>
        <source>Failed to import the Certficate. Login error (0x%1).</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TokenInformation</name>
    <message>
        <source>Blank Token</source>
        <translation type="unfinished"></translation>
    </message>
</context>
</TS>
