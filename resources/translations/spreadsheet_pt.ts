<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="pt_PT">
<context>
    <name>ACNetworkManager</name>
    <message>
        <source>Error in server while processing your request. Please confirm the data</source>
        <translation>Erro no servidor ao processar o seu pedido. Confirme os dados</translation>
    </message>
    <message>
        <source>RequestID not found</source>
        <translation>ID do pedido não encontrado</translation>
    </message>
    <message>
        <source>Password is wrong</source>
        <translation>A palavra-passe está errada</translation>
    </message>
    <message>
        <source>Attribute Certificate&apos;s serial number not found</source>
        <translation>Número de série do certificado de atributos não encontrado</translation>
    </message>
    <message>
        <source>Issuer is incorrect</source>
        <translation>O emissor está incorreto</translation>
    </message>
    <message>
        <source>The serial number doesn&apos;t match with the Issuer</source>
        <translation>O número de série não corresponde ao emissor</translation>
    </message>
    <message>
        <source>Revocation reason invalid</source>
        <translation>Motivo de revogação inválido</translation>
    </message>
    <message>
        <source>%1.
Error code %2</source>
        <translation>%1.
Código de erro %2</translation>
    </message>
    <message>
        <source>Unknown error.
Error code %2</source>
        <translation>Erro desconhecido.
Código de erro %2</translation>
    </message>
    <message>
        <source>No Attribute Certificates to synchronize.</source>
        <translation>Não há certificados de atributos para sincronizar.</translation>
    </message>
</context>
<context>
    <name>CertificatePassword</name>
    <message>
        <source>Dialog</source>
        <translation>Caixa de diálogo</translation>
    </message>
    <message>
        <source>Certificate password</source>
        <translation>Palavra-passe do certificado</translation>
    </message>
    <message>
        <source>Insert password</source>
        <translation>Introduza a palavra-passe</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancelar</translation>
    </message>
</context>
<context>
    <name>ConfigureProxyDialog</name>
    <message>
        <source>Configure Proxy</source>
        <translation>Configurar proxy</translation>
    </message>
    <message>
        <source>Protocol</source>
        <translation>Protocolo</translation>
    </message>
    <message>
        <source>Host Name</source>
        <translation>Nome do anfitrião</translation>
    </message>
    <message>
        <source>Port</source>
        <translation>Porta</translation>
    </message>
    <message>
        <source>Username</source>
        <translation>Nome de utilizador</translation>
    </message>
    <message>
        <source>Password</source>
        <translation>Palavra-passe</translation>
    </message>
    <message>
        <source>Enable authentication options</source>
        <translation>Ativar opções de autenticação</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Guardar</translation>
    </message>
    <message>
        <source>Test</source>
        <translation>Testar</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancelar</translation>
    </message>
    <message>
        <source>Please contact the system administrator of your company for more information on which information to use.</source>
        <translation>Contacte o administrador de sistemas da sua empresa para saber que informações deve utilizar.</translation>
    </message>
    <message>
        <source>No Proxy</source>
        <translation>Sem proxy</translation>
    </message>
    <message>
        <source>SOCKS V5</source>
        <translation>SOCKS V5</translation>
    </message>
    <message>
        <source>HTTP</source>
        <translation>HTTP</translation>
    </message>
    <message>
        <source>HTTP caching</source>
        <translation>HTTP com cache</translation>
    </message>
    <message>
        <source>FTP caching</source>
        <translation>FTP com cache</translation>
    </message>
    <message>
        <source>The value of the &apos;Host Name&apos; can not be empty.
</source>
        <translation>O valor de &apos;Nome do anfitrião&apos; não pode estar vazio.
</translation>
    </message>
    <message>
        <source>The value of the &apos;Port&apos; can not be empty.
</source>
        <translation>O valor de &apos;Porta&apos; não pode estar vazio.
</translation>
    </message>
    <message>
        <source>The value of the &apos;Username&apos; can not be empty.
</source>
        <translation>O valor de &apos;Nome de utilizador&apos; não pode estar vazio.
</translation>
    </message>
    <message>
        <source>The value of the &apos;Password&apos; can not be empty.
</source>
        <translation>O valor de &apos;Palavra-passe&apos; não pode estar vazio.
</translation>
    </message>
    <message>
        <source>The proxy settings could not be saved.</source>
        <translation>Não foi possível guardar as definições do proxy.</translation>
    </message>
    <message>
        <source>Testing the connection...</source>
        <translation>A testar a ligação...</translation>
    </message>
    <message>
        <source>The connection was established successfully.</source>
        <translation>A ligação foi estabelecida com êxito.</translation>
    </message>
    <message>
        <source>Error establishing the connection. Error = %1.</source>
        <translation>Erro ao estabelecer a ligação. Erro = %1.</translation>
    </message>
    <message>
        <source>The value of the &apos;Port&apos; must be a number from 1 to %1.
</source>
        <translation>O valor de &apos;Porta&apos; deve ser um número de 1 a %1.
</translation>
    </message>
    <message>
        <source>There is not enough space on the disk.</source>
        <translation>Não há espaço suficiente no disco.</translation>
    </message>
</context>
<context>
    <name>DigitalIdFileOffer</name>
    <message>
        <source>Would you like to save your certificate on a P12 File?</source>
        <translation>Pretende guardar o seu certificado num ficheiro P12?</translation>
    </message>
    <message>
        <source>Your digital ID cannot be saved as a P12 file (0x%1).</source>
        <translation>Não é possível guardar o seu ID digital num ficheiro P12 (0x%1).</translation>
    </message>
    <message>
        <source>Exporting Digital ID to a p12 file.</source>
        <translation>A exportar o ID digital para um ficheiro p12.</translation>
    </message>
</context>
<context>
    <name>Features</name>
    <message>
        <source>A CA certificate in the chain of your certificate has expired (0x%1). Nothing was stored. Please contact your RA.</source>
        <translation>Um certificado de AC da cadeia do seu certificado expirou (0x%1). Nada foi guardado. Contacte a sua AR.</translation>
    </message>
    <message>
        <source>The certificate the server issued for your key pair is never valid: its validity ends before it starts. Nothing was stored. Please contact your RA.</source>
        <translation>O certificado que o servidor emitiu para o seu par de chaves nunca é válido: a sua validade termina antes de começar. Nada foi guardado. Contacte a sua AR.</translation>
    </message>
    <message>
        <source>The certificate the server issued for your key pair starts on %1, after a CA certificate of its chain has ended (0x%2). Nothing was stored. Please contact your RA.</source>
        <translation>O certificado que o servidor emitiu para o seu par de chaves começa a ser válido em %1, depois de terminar a validade de um certificado de AC da sua cadeia (0x%2). Nada foi guardado. Contacte a sua AR.</translation>
    </message>
    <message>
        <source>A CA certificate in the chain of your certificate is not valid yet (0x%1). Nothing was stored. Please contact your RA.</source>
        <translation>Um certificado de AC da cadeia do seu certificado ainda não é válido (0x%1). Nada foi guardado. Contacte a sua AR.</translation>
    </message>
    <message>
        <source>The CA certificate &apos;%1&apos; in the chain of your certificate is not valid yet: it starts on %2 (0x%3). Nothing was stored. Please contact your RA.</source>
        <translation>O certificado de AC &apos;%1&apos; da cadeia do seu certificado ainda não é válido: começa a ser válido em %2 (0x%3). Nada foi guardado. Contacte a sua AR.</translation>
    </message>
    <message>
        <source>The server sent more CA certificates than can be checked: the search for the chain of your certificate stops after as much work as %1 signature checks with a P-256 key, each check counted by what its key costs. Nothing was stored. Please contact your RA.</source>
        <translation>O servidor enviou mais certificados de AC do que é possível verificar: a procura da cadeia do seu certificado termina após um trabalho equivalente a %1 verificações de assinatura com uma chave P-256, sendo cada verificação contada pelo custo da sua chave. Nada foi guardado. Contacte a sua AR.</translation>
    </message>
    <message>
        <source>Your certificate was imported successfully. It is valid from %1.</source>
        <translation>O seu certificado foi importado com sucesso. É válido a partir de %1.</translation>
    </message>
    <message>
        <source>Your certificate chain was imported successfully. Your certificate is valid from %1.</source>
        <translation>A sua cadeia de certificados foi importada com sucesso. O seu certificado é válido a partir de %1.</translation>
    </message>
    <message>
        <source>The process finished successfully. Your certificate is in your personal store. It is valid from %1.</source>
        <translation>O processo terminou com êxito. O seu certificado está no seu arquivo pessoal. É válido a partir de %1.</translation>
    </message>
    <message>
        <source>The server sent no certificate for your key pair. Nothing was stored. Please contact your RA.</source>
        <translation>O servidor não enviou nenhum certificado para o seu par de chaves. Nada foi guardado. Contacte a sua AR.</translation>
    </message>
    <message>
        <source>The token&apos;s information cannot be read (0x%1). Please contact your RA.</source>
        <translation>Não é possível ler as informações do token (0x%1). Contacte a sua AR.</translation>
    </message>
    <message>
        <source>The token was removed before the process ended. Please insert it and start again.</source>
        <translation>O token foi removido antes de o processo terminar. Insira-o e comece novamente.</translation>
    </message>
    <message>
        <source>The CA certificates the server sent do not make up the chain of your certificate (0x%1). Nothing was stored. Please contact your RA.</source>
        <translation>Os certificados de AC que o servidor enviou não formam a cadeia do seu certificado (0x%1). Nada foi guardado. Contacte a sua AR.</translation>
    </message>
    <message>
        <source>The certificate the server issued for your key pair is a CA certificate, not one for you. Nothing was stored. Please contact your RA.</source>
        <translation>O certificado que o servidor emitiu para o seu par de chaves é um certificado de AC, não um certificado seu. Nada foi guardado. Contacte a sua AR.</translation>
    </message>
    <message>
        <source>The certificate the server issued for your key pair has already expired. Nothing was stored. Please contact your RA.</source>
        <translation>O certificado que o servidor emitiu para o seu par de chaves já expirou. Nada foi guardado. Contacte a sua AR.</translation>
    </message>
    <message>
        <source>The server sent more than one certificate for your key pair. Nothing was stored. Please contact your RA.</source>
        <translation>O servidor enviou mais do que um certificado para o seu par de chaves. Nada foi guardado. Contacte a sua AR.</translation>
    </message>
    <message>
        <source>The Root certificate was not added to your Root store.</source>
        <translation>O certificado de raiz não foi adicionado ao seu arquivo de raiz.</translation>
    </message>
    <message>
        <source>Session failed.</source>
        <translation>A sessão falhou.</translation>
    </message>
    <message>
        <source>Failed to import the Digital ID. Cannot read from file (0x%1).</source>
        <translation>Falha ao importar o ID digital. Não é possível ler o ficheiro (0x%1).</translation>
    </message>
    <message>
        <source>Failed to import the Digital ID. Digital ID or Certificate already exist (0x%1).</source>
        <translation>Falha ao importar o ID digital. O ID digital ou o certificado já existe (0x%1).</translation>
    </message>
    <message>
        <source>Failed to import the Digital ID. The format of the Digital ID file is invalid (0x%1).</source>
        <translation>Falha ao importar o ID digital. O formato do ficheiro do ID digital é inválido (0x%1).</translation>
    </message>
    <message>
        <source>Failed to import the Digital ID. The Digital ID file needs a different password (0x%1).</source>
        <translation>Falha ao importar o ID digital. O ficheiro do ID digital requer outra palavra-passe (0x%1).</translation>
    </message>
    <message>
        <source>Failed to import the Digital ID. Token out of memory (0x%1).</source>
        <translation>Falha ao importar o ID digital. Memória do token esgotada (0x%1).</translation>
    </message>
    <message>
        <source>Failed to import the Digital ID. Private Key already exist (0x%1).</source>
        <translation>Falha ao importar o ID digital. A chave privada já existe (0x%1).</translation>
    </message>
    <message>
        <source>Failed to import the Digital ID. Private Key already exist, the Digital ID has not been imported (0x%1).</source>
        <translation>Falha ao importar o ID digital. A chave privada já existe; o ID digital não foi importado (0x%1).</translation>
    </message>
    <message>
        <source>Failed to import the Digital ID. Key size is smaller than 768 bits (0x%1).</source>
        <translation>Falha ao importar o ID digital. O tamanho da chave é inferior a 768 bits (0x%1).</translation>
    </message>
    <message>
        <source>Failed to import the Digital ID. Key size is larger than 2048 bits (0x%1).</source>
        <translation>Falha ao importar o ID digital. O tamanho da chave é superior a 2048 bits (0x%1).</translation>
    </message>
    <message>
        <source>Failed to import the Digital ID (0x%1).</source>
        <translation>Falha ao importar o ID digital (0x%1).</translation>
    </message>
    <message>
        <source>Cannot read from file (0x%1).</source>
        <translation>Não é possível ler o ficheiro (0x%1).</translation>
    </message>
    <message>
        <source>Certificate already exist (0x%1).</source>
        <translation>O certificado já existe (0x%1).</translation>
    </message>
    <message>
        <source>The format of the Certificate file is invalid (0x%1).</source>
        <translation>O formato do ficheiro do certificado é inválido (0x%1).</translation>
    </message>
    <message>
        <source>Token out of memory (0x%1).</source>
        <translation>Memória do token esgotada (0x%1).</translation>
    </message>
    <message>
        <source>(0x%1).</source>
        <translation>(0x%1).</translation>
    </message>
    <message>
        <source>Failed to import the Attribute Certificate. </source>
        <translation>Falha ao importar o certificado de atributos. </translation>
    </message>
    <message>
        <source>Failed to import the Certificate. </source>
        <translation>Falha ao importar o certificado. </translation>
    </message>
    <message>
        <source>the file cannot be read</source>
        <translation>o ficheiro não pode ser lido</translation>
    </message>
    <message>
        <source>the file holds no certificate</source>
        <translation>o ficheiro não contém nenhum certificado</translation>
    </message>
    <message>
        <source>the certificate is already on the token</source>
        <translation>o certificado já está no token</translation>
    </message>
    <message>
        <source>the token is out of memory</source>
        <translation>a memória do token está esgotada</translation>
    </message>
    <message>
        <source>the token refused the certificate</source>
        <translation>o token recusou o certificado</translation>
    </message>
    <message>
        <source>The PUK has previously been entered incorrectly.
WARNING: You have only 1 attempt left!</source>
        <translation>O PUK já foi introduzido incorretamente.
AVISO: resta-lhe apenas 1 tentativa!</translation>
    </message>
    <message>
        <source>The PUK has previously been entered incorrectly.
WARNING: Repeated login failures may lock the token!</source>
        <translation>O PUK já foi introduzido incorretamente.
AVISO: falhas repetidas podem bloquear o token!</translation>
    </message>
    <message>
        <source>Now importing CA certificates from
%1.</source>
        <translation>A importar agora os certificados de AC de
%1.</translation>
    </message>
    <message>
        <source>no session could be opened on the token</source>
        <translation>não foi possível abrir uma sessão no token</translation>
    </message>
    <message>
        <source>the token refused the log-in with the new PIN</source>
        <translation>o token recusou o início de sessão com o novo PIN</translation>
    </message>
    <message>
        <source>Failed to imported the Certificate. The format of the Certificate file is invalid (0x%1).</source>
        <translation>Falha ao importar o certificado. O formato do ficheiro do certificado é inválido (0x%1).</translation>
    </message>
    <message>
        <source>Failed to import one or more certificate files:

%1</source>
        <translation>Falha ao importar um ou mais ficheiros de certificado:

%1</translation>
    </message>
    <message>
        <source>Failed to wipe the token. Puk incorrect (0x%1).</source>
        <translation>Falha ao limpar o token. PUK incorreto (0x%1).</translation>
    </message>
    <message>
        <source>Failed to initialize the token. Pin incorrect (0x%1).</source>
        <translation>Falha ao inicializar o token. PIN incorreto (0x%1).</translation>
    </message>
    <message>
        <source>Failed to wipe the token. Puk invalid (0x%1).</source>
        <translation>Falha ao limpar o token. PUK inválido (0x%1).</translation>
    </message>
    <message>
        <source>Failed to initialize the token. Pin invalid (0x%1).</source>
        <translation>Falha ao inicializar o token. PIN inválido (0x%1).</translation>
    </message>
    <message>
        <source>Failed to wipe the token. Pin blocked (0x%1).</source>
        <translation>Falha ao limpar o token. PIN bloqueado (0x%1).</translation>
    </message>
    <message>
        <source>Failed to initialize the token. Pin blocked (0x%1).</source>
        <translation>Falha ao inicializar o token. PIN bloqueado (0x%1).</translation>
    </message>
    <message>
        <source>Failed to wipe the token. Device error (0x%1).</source>
        <translation>Falha ao limpar o token. Erro do dispositivo (0x%1).</translation>
    </message>
    <message>
        <source>Failed to initialize the token. Device error (0x%1).</source>
        <translation>Falha ao inicializar o token. Erro do dispositivo (0x%1).</translation>
    </message>
    <message>
        <source>Failed to delete object (0x%1).</source>
        <translation>Falha ao eliminar o objeto (0x%1).</translation>
    </message>
    <message>
        <source>Object deleted successfully.</source>
        <translation>O objeto foi eliminado com êxito.</translation>
    </message>
    <message>
        <source>Unable to save object. Cannot read object contents (0x%1).</source>
        <translation>Não foi possível guardar o objeto. Não é possível ler o conteúdo do objeto (0x%1).</translation>
    </message>
    <message>
        <source>Unable to save object. Cannot access file (0x%1).</source>
        <translation>Não foi possível guardar o objeto. Não é possível aceder ao ficheiro (0x%1).</translation>
    </message>
    <message>
        <source>Failed to save the Certificate. The format of the Certificate file is invalid (0x%1).</source>
        <translation>Falha ao guardar o certificado. O formato do ficheiro do certificado é inválido (0x%1).</translation>
    </message>
    <message>
        <source>Object is saved successfully.</source>
        <translation>O objeto foi guardado com êxito.</translation>
    </message>
    <message>
        <source>Failed to save the Attribute Certificate. The format of the Attribute Certificate file is invalid (0x%1).</source>
        <translation>Falha ao guardar o certificado de atributos. O formato do ficheiro do certificado de atributos é inválido (0x%1).</translation>
    </message>
    <message>
        <source>Failed to save (0x%1).</source>
        <translation>Falha ao guardar (0x%1).</translation>
    </message>
    <message>
        <source>The token contents have been dumped successfully.</source>
        <translation>O conteúdo do token foi extraído com êxito.</translation>
    </message>
    <message>
        <source>The token was not recycled because the javacard version is minor than 6 (0x%1).</source>
        <translation>O token não foi reciclado porque a versão Java Card é inferior a 6 (0x%1).</translation>
    </message>
    <message>
        <source>The token was not recycled (0x%1).</source>
        <translation>O token não foi reciclado (0x%1).</translation>
    </message>
    <message>
        <source>The token was recycled successfully.</source>
        <translation>O token foi reciclado com êxito.</translation>
    </message>
    <message>
        <source>Failed to delete the Digital ID from the token (0x%1).</source>
        <translation>Falha ao eliminar o ID digital do token (0x%1).</translation>
    </message>
    <message>
        <source>The Digital ID was deleted successfully from the token.</source>
        <translation>O ID digital foi eliminado do token com êxito.</translation>
    </message>
    <message>
        <source>Digital ID &apos;%1&apos; was exported successfully.</source>
        <translation>O ID digital &apos;%1&apos; foi exportado com êxito.</translation>
    </message>
    <message>
        <source>Failed to export Digital ID. The format of the Digital ID is invalid (0x%1).</source>
        <translation>Falha ao exportar o ID digital. O formato do ID digital é inválido (0x%1).</translation>
    </message>
    <message>
        <source>Failed to export Digital ID. Password is wrong (0x%1).</source>
        <translation>Falha ao exportar o ID digital. A palavra-passe está errada (0x%1).</translation>
    </message>
    <message>
        <source>Failed to export Digital ID. Occured an error on openssl (0x%1).</source>
        <translation>Falha ao exportar o ID digital. Ocorreu um erro no OpenSSL (0x%1).</translation>
    </message>
    <message>
        <source>Failed to export Digital ID (0x%1).</source>
        <translation>Falha ao exportar o ID digital (0x%1).</translation>
    </message>
    <message>
        <source>The Digital ID was transferred successfully.</source>
        <translation>O ID digital foi transferido com êxito.</translation>
    </message>
    <message>
        <source>Failed to transfer the Digital ID. Token out of memory (0x%1).</source>
        <translation>Falha ao transferir o ID digital. Memória do token esgotada (0x%1).</translation>
    </message>
    <message>
        <source>Failed to transfer the Digital ID. The private key belonging to the Digital ID is non-exportable (0x%1).</source>
        <translation>Falha ao transferir o ID digital. A chave privada do ID digital não é exportável (0x%1).</translation>
    </message>
    <message>
        <source>Failed to transfer the Digital ID. There is no private key for this certificate (0x%1).</source>
        <translation>Falha ao transferir o ID digital. Não existe chave privada para este certificado (0x%1).</translation>
    </message>
    <message>
        <source>Failed to transfer the Digital ID (0x%1).</source>
        <translation>Falha ao transferir o ID digital (0x%1).</translation>
    </message>
    <message>
        <source>Unable to contact token.</source>
        <translation>Não foi possível contactar o token.</translation>
    </message>
    <message>
        <source>Your key pair is in token, but is not possible get certificate. If you have any questions please, contact your RA.</source>
        <translation>O seu par de chaves está no token, mas não é possível obter o certificado. Se tiver dúvidas, contacte a sua AR.</translation>
    </message>
    <message>
        <source>Get Certificate Chain...</source>
        <translation>A obter a cadeia de certificados...</translation>
    </message>
    <message>
        <source>You should have a key pair compatible in token. If you have any questions please, contact your RA.</source>
        <translation>Deve ter um par de chaves compatível no token. Se tiver dúvidas, contacte a sua AR.</translation>
    </message>
    <message>
        <source>Generating key pair...</source>
        <translation>A gerar o par de chaves...</translation>
    </message>
    <message>
        <source>The key pair has not been generated. Error: (0x%1)</source>
        <translation>O par de chaves não foi gerado. Erro: (0x%1)</translation>
    </message>
    <message>
        <source>A value of the key pair can not be read (0x%1). Please contact your RA.</source>
        <translation>Não é possível ler um valor do par de chaves (0x%1). Contacte a sua AR.</translation>
    </message>
    <message>
        <source>Key pair generated with success!</source>
        <translation>Par de chaves gerado com sucesso!</translation>
    </message>
    <message>
        <source>Your request is not yet available to continue the process. If you have any questions please, contact your RA.</source>
        <translation>O seu pedido ainda não está disponível para continuar o processo. Se tiver dúvidas, contacte a sua AR.</translation>
    </message>
    <message>
        <source>Cannot read contents of the &apos;modulus&apos; object (0x%1). Please contact your RA.</source>
        <translation>Não é possível ler o conteúdo do objeto &apos;modulus&apos; (0x%1). Contacte a sua AR.</translation>
    </message>
    <message>
        <source>Cannot read contents of the &apos;exponent&apos; object (0x%1). Please contact your RA.</source>
        <translation>Não é possível ler o conteúdo do objeto &apos;exponent&apos; (0x%1). Contacte a sua AR.</translation>
    </message>
    <message>
        <source>The certificate request cannot be built (%1). Please contact your RA.</source>
        <translation>Não é possível construir o pedido de certificado (%1). Contacte a sua AR.</translation>
    </message>
    <message>
        <source>Failed! Session not open.</source>
        <translation>Falhou! A sessão não está aberta.</translation>
    </message>
    <message>
        <source>An error occured while signing P10. Please contact your RA (0x%1).</source>
        <translation>Ocorreu um erro ao assinar o P10. Contacte a sua AR (0x%1).</translation>
    </message>
    <message>
        <source>Failed to imported the Certficate. Login error... (0x%1).</source>
        <translation>Falha ao importar o certificado. Erro de autenticação... (0x%1).</translation>
    </message>
    <message>
        <source>Failed to open your certificate (0x%1). Please contact your RA.</source>
        <translation>Falha ao abrir o seu certificado (0x%1). Contacte a sua AR.</translation>
    </message>
    <message>
        <source>Importing CA Certificates...</source>
        <translation>A importar os certificados da AC...</translation>
    </message>
    <message>
        <source>Your certificate was imported sucessfully</source>
        <translation>O seu certificado foi importado com sucesso</translation>
    </message>
    <message>
        <source>Your certificate is on token</source>
        <translation>O seu certificado está no token</translation>
    </message>
    <message>
        <source>Failed to import your certificate. Token out of memory (0x%1).</source>
        <translation>Falha ao importar o seu certificado. Token sem memória (0x%1).</translation>
    </message>
    <message>
        <source>Failed to import your certificate. The format of the Certificate file is invalid (0x%1).</source>
        <translation>Falha ao importar o seu certificado. O formato do ficheiro do certificado é inválido (0x%1).</translation>
    </message>
    <message>
        <source>Failed to import your certificate. Cannot read from file (0x%1).</source>
        <translation>Falha ao importar o seu certificado. Não é possível ler o ficheiro (0x%1).</translation>
    </message>
    <message>
        <source>Failed to import your certificate (0x%1).</source>
        <translation>Falha ao importar o seu certificado (0x%1).</translation>
    </message>
    <message>
        <source>Cannot write object contents (0x%1). Please contact your RA.</source>
        <translation>Não é possível escrever o conteúdo do objeto (0x%1). Contacte a sua AR.</translation>
    </message>
    <message>
        <source>the public key</source>
        <translation>a chave pública</translation>
    </message>
    <message>
        <source>the private key</source>
        <translation>a chave privada</translation>
    </message>
    <message>
        <source>a certificate of your key pair</source>
        <translation>um certificado do seu par de chaves</translation>
    </message>
    <message>
        <source>the certificate &apos;%1&apos;</source>
        <translation>o certificado &apos;%1&apos;</translation>
    </message>
    <message>
        <source>Your new certificate could not be paired with its key pair on the token (0x%1).</source>
        <translation>Não foi possível associar o seu novo certificado ao respetivo par de chaves no token (0x%1).</translation>
    </message>
    <message>
        <source>Your new certificate is on the token without its key, so it cannot be used.</source>
        <translation>O seu novo certificado está no token sem a respetiva chave, pelo que não pode ser utilizado.</translation>
    </message>
    <message>
        <source>Your key pair and its other certificates are as they were before.</source>
        <translation>O seu par de chaves e os restantes certificados estão como estavam antes.</translation>
    </message>
    <message>
        <source>The token did not let these be put back as they were: %1.</source>
        <translation>O token não permitiu repor estes como estavam: %1.</translation>
    </message>
    <message>
        <source>Please contact your RA.</source>
        <translation>Contacte a sua AR.</translation>
    </message>
    <message>
        <source>Failed to imported the CA Certificate. The format of the Certificate file is invalid (0x%1)</source>
        <translation>Falha ao importar o certificado da AC. O formato do ficheiro do certificado é inválido (0x%1)</translation>
    </message>
    <message>
        <source>Your certificate chain was imported sucessfully</source>
        <translation>A sua cadeia de certificados foi importada com sucesso</translation>
    </message>
    <message>
        <source>Failed to imported the Attribute Certficate. Login error... (0x%1).</source>
        <translation>Falha ao importar o certificado de atributos. Erro de autenticação... (0x%1).</translation>
    </message>
    <message>
        <source>No certificates were found to synchronize.</source>
        <translation>Não foram encontrados certificados para sincronizar.</translation>
    </message>
    <message>
        <source>Synchronized %1 new certificate successfully</source>
        <translation>%1 certificado novo sincronizado com sucesso</translation>
    </message>
    <message>
        <source>Synchronized %1 new certificates successfully</source>
        <translation>%1 certificados novos sincronizados com sucesso</translation>
    </message>
    <message>
        <source>Error generation the Key Pair. Crypto Api error (0x%1).</source>
        <translation>Erro ao gerar o par de chaves. Erro da API criptográfica (0x%1).</translation>
    </message>
    <message>
        <source>The key was found or generated successfully</source>
        <translation>A chave foi encontrada ou gerada com êxito</translation>
    </message>
    <message>
        <source>Error generating the key pair. Crypto Api error (0x%1).</source>
        <translation>Erro ao gerar o par de chaves. Erro da API criptográfica (0x%1).</translation>
    </message>
    <message>
        <source>Error signing the Certificate Request. Crypto Api error (0x%1).</source>
        <translation>Erro ao assinar o pedido de certificado. Erro da API criptográfica (0x%1).</translation>
    </message>
    <message>
        <source>Failed to open the Certificate (0x%1). Please contact your RA.</source>
        <translation>Não foi possível abrir o certificado (0x%1). Contacte a sua AR.</translation>
    </message>
    <message>
        <source>An error occured while reading your Certificate. Please contact your RA.Crypto Api error (0x%1).</source>
        <translation>Ocorreu um erro ao ler o seu certificado. Contacte a sua AR. Erro da API criptográfica (0x%1).</translation>
    </message>
    <message>
        <source>The User certificate is stored in your store.</source>
        <translation>O certificado do utilizador foi guardado no seu arquivo.</translation>
    </message>
    <message>
        <source>The process finished unsuccessfully (0x%1). Please contact your RA.</source>
        <translation>O processo terminou sem êxito (0x%1). Contacte a sua AR.</translation>
    </message>
    <message>
        <source>An error occured while reading the Root Certificate (0x%1). Please contact your RA.</source>
        <translation>Ocorreu um erro ao ler o certificado de raiz (0x%1). Contacte a sua AR.</translation>
    </message>
    <message>
        <source>The Root certificate is stored in your Root store.</source>
        <translation>O certificado de raiz foi guardado no seu arquivo de raiz.</translation>
    </message>
    <message>
        <source>An error occured while reading the CA Certificate (0x%1). Please contact your RA.</source>
        <translation>Ocorreu um erro ao ler o certificado da AC (0x%1). Contacte a sua AR.</translation>
    </message>
    <message>
        <source>The CA certificate is stored in your CA store.</source>
        <translation>O certificado da AC foi guardado no seu arquivo de AC.</translation>
    </message>
    <message>
        <source>The process finished successfully. Your certificate is in your personal store.</source>
        <translation>O processo terminou com êxito. O seu certificado está no seu arquivo pessoal.</translation>
    </message>
    <message>
        <source>Failed to export Digital ID. A file with that name exists already (0x%1).</source>
        <translation>Falha ao exportar o ID digital. Já existe um ficheiro com esse nome (0x%1).</translation>
    </message>
    <message>
        <source>Failed to export Digital ID. Cannot write the file (0x%1).</source>
        <translation>Falha ao exportar o ID digital. Não é possível escrever o ficheiro (0x%1).</translation>
    </message>
    <message>
        <source>The CA certificate &apos;%1&apos; in the chain of your certificate has expired: it ended on %2 (0x%3). Nothing was stored. Please contact your RA.</source>
        <translation>O certificado de AC &apos;%1&apos; da cadeia do seu certificado expirou: deixou de ser válido em %2 (0x%3). Nada foi guardado. Contacte a sua AR.</translation>
    </message>
    <message>
        <source>The signature of the CA certificate &apos;%1&apos; in the chain of your certificate does not verify (0x%2). Nothing was stored. Please contact your RA.</source>
        <translation>A assinatura do certificado de AC &apos;%1&apos; da cadeia do seu certificado não é válida (0x%2). Nada foi guardado. Contacte a sua AR.</translation>
    </message>
    <message>
        <source>The server sent a longer chain than can be checked: the search for the chain of your certificate stops at %1 CA certificates. Nothing was stored. Please contact your RA.</source>
        <translation>O servidor enviou uma cadeia mais longa do que é possível verificar: a procura da cadeia do seu certificado termina em %1 certificados de AC. Nada foi guardado. Contacte a sua AR.</translation>
    </message>
    <message>
        <source>The server sent more CA certificates than can be checked: the search for the chain of your certificate stops after following %1 ways up from it to their end. Nothing was stored. Please contact your RA.</source>
        <translation>O servidor enviou mais certificados de AC do que é possível verificar: a procura da cadeia do seu certificado termina após seguir %1 caminhos a partir dele até ao fim. Nada foi guardado. Contacte a sua AR.</translation>
    </message>
    <message>
        <source>The certificate &apos;%1&apos; in the chain of your certificate is not allowed to sign certificates (0x%2). Nothing was stored. Please contact your RA.</source>
        <translation>O certificado &apos;%1&apos; da cadeia do seu certificado não pode assinar certificados (0x%2). Nada foi guardado. Contacte a sua AR.</translation>
    </message>
    <message>
        <source>%1, %2</source>
        <comment>a list of names, one more joined to those before</comment>
        <translation>%1, %2</translation>
    </message>
    <message>
        <source>A certificate of your key pair is left without its key: it cannot sign, and Register in Windows does not find its private key.</source>
        <translation>Um certificado do seu par de chaves ficou sem a respetiva chave: não pode assinar, e Registar no Windows não encontra a respetiva chave privada.</translation>
    </message>
    <message>
        <source>The certificate &apos;%1&apos; is left without its key: it cannot sign, and Register in Windows does not find its private key.</source>
        <translation>O certificado &apos;%1&apos; ficou sem a respetiva chave: não pode assinar, e Registar no Windows não encontra a respetiva chave privada.</translation>
    </message>
    <message>
        <source>The key pair is still on the token: delete nothing from the token, so that it can be paired again.</source>
        <translation>O par de chaves continua no token: não apague nada do token, para que possa voltar a ser emparelhado.</translation>
    </message>
</context>
<context>
    <name>IssuingTokenFlow</name>
    <message>
        <source>
Importing User Certificate...</source>
        <translation>
A importar o certificado do utilizador...</translation>
    </message>
</context>
<context>
    <name>KSU_Application</name>
    <message>
        <source>Error</source>
        <translation>Erro</translation>
    </message>
    <message>
        <source>What do you want to do? &lt;br&gt;</source>
        <translation>O que pretende fazer? &lt;br&gt;</translation>
    </message>
    <message>
        <source>Restart</source>
        <translation>Reiniciar</translation>
    </message>
    <message>
        <source>Exit</source>
        <translation>Sair</translation>
    </message>
</context>
<context>
    <name>LockedCredential</name>
    <message>
        <source>The PIN is now locked. The PUK unlocks it: &quot;%1&quot;, then &quot;%2&quot;.</source>
        <translation>O PIN está agora bloqueado. O PUK desbloqueia-o: &quot;%1&quot;, depois &quot;%2&quot;.</translation>
    </message>
    <message>
        <source>The PUK is now locked: it can no longer unlock the PIN or wipe the token. If you have any questions please, contact your RA.</source>
        <translation>O PUK está agora bloqueado: já não pode desbloquear o PIN nem apagar o token. Se tiver dúvidas, contacte a sua AR.</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>Tarnwick Desk</source>
        <translation>Tarnwick Desk</translation>
    </message>
    <message>
        <source>Token initialized successfully.</source>
        <translation>Token inicializado com sucesso.</translation>
    </message>
    <message>
        <source>TextLabel</source>
        <translation>Etiqueta de texto</translation>
    </message>
    <message>
        <source>Token List</source>
        <translation>Lista de tokens</translation>
    </message>
    <message>
        <source>RadioButton</source>
        <translation>Botão de opção</translation>
    </message>
    <message>
        <source>Failed to load software. Missing PKCS11 component (0x%1).</source>
        <translation>Falha ao carregar o software. Falta o componente PKCS11 (0x%1).</translation>
    </message>
    <message>
        <source>Failed to load software. Invalid PKCS11 component (0x%1).</source>
        <translation>Falha ao carregar o software. Componente PKCS11 inválido (0x%1).</translation>
    </message>
    <message>
        <source>Failed to load software. PKCS11 component failed (0x%1).</source>
        <translation>Falha ao carregar o software. O componente PKCS11 falhou (0x%1).</translation>
    </message>
    <message>
        <source>PKCS11 Library: %1</source>
        <translation>Biblioteca PKCS11: %1</translation>
    </message>
    <message>
        <source>Failed to load software. Missing Java Card component (0x%1).</source>
        <translation>Falha ao carregar o software. Falta o componente Java Card (0x%1).</translation>
    </message>
    <message>
        <source>Java Card Library: %1</source>
        <translation>Biblioteca Java Card: %1</translation>
    </message>
    <message>
        <source>Failed to load software. Invalid Java Card component (0x%1).</source>
        <translation>Falha ao carregar o software. Componente Java Card inválido (0x%1).</translation>
    </message>
    <message>
        <source>Failed to load software. Java Card component failed (0x%1).</source>
        <translation>Falha ao carregar o software. O componente Java Card falhou (0x%1).</translation>
    </message>
    <message>
        <source>Token Name</source>
        <translation>Nome do token</translation>
    </message>
    <message>
        <source>Status</source>
        <translation>Estado</translation>
    </message>
    <message>
        <source>Type</source>
        <translation>Tipo</translation>
    </message>
    <message>
        <source>Label</source>
        <translation>Etiqueta</translation>
    </message>
    <message>
        <source>Private</source>
        <translation>Privado</translation>
    </message>
    <message>
        <source>Issued to</source>
        <translation>Emitido para</translation>
    </message>
    <message>
        <source>Issued by</source>
        <translation>Emitido por</translation>
    </message>
    <message>
        <source>Expiration Date</source>
        <translation>Data de expiração</translation>
    </message>
    <message>
        <source>Token</source>
        <translation>Token</translation>
    </message>
    <message>
        <source>&amp;Open</source>
        <translation>&amp;Abrir</translation>
    </message>
    <message>
        <source>&amp;Quit</source>
        <translation>&amp;Sair</translation>
    </message>
    <message>
        <source>Connection with Corvane...</source>
        <translation>A ligar ao Corvane...</translation>
    </message>
    <message>
        <source>Verifying if a key pair is in your token...</source>
        <translation>A verificar se existe um par de chaves no seu token...</translation>
    </message>
    <message>
        <source>Syncronize attribute certificates...</source>
        <translation>A sincronizar certificados de atributo...</translation>
    </message>
    <message>
        <source>Defining passphrase...</source>
        <translation>A definir a frase secreta...</translation>
    </message>
    <message>
        <source>Building certificate in Personal Store</source>
        <translation>A criar o certificado no arquivo Pessoal</translation>
    </message>
    <message>
        <source>Exporting Digital ID to a p12 file.</source>
        <translation>A exportar o ID digital para um ficheiro p12.</translation>
    </message>
    <message>
        <source>List Token Objects</source>
        <translation>Ver objetos do token</translation>
    </message>
    <message>
        <source>List Attribute Certifcates</source>
        <translation>Ver certificados de atributo</translation>
    </message>
    <message>
        <source>Initialize Token</source>
        <translation>Inicializar token</translation>
    </message>
    <message>
        <source>Wipe Token</source>
        <translation>Limpar token</translation>
    </message>
    <message>
        <source>Recycle Token</source>
        <translation>Reciclar token</translation>
    </message>
    <message>
        <source>Dump Token Contents</source>
        <translation>Extrair conteúdo do token</translation>
    </message>
    <message>
        <source>Show Token Information</source>
        <translation>Ver informações do token</translation>
    </message>
    <message>
        <source>Manage PIN/PUK</source>
        <translation>Gerir PIN/PUK</translation>
    </message>
    <message>
        <source>Query Unknown Token</source>
        <translation>Relatar token desconhecido</translation>
    </message>
    <message>
        <source>Change PIN Timeout</source>
        <translation>Alterar tempo limite do PIN</translation>
    </message>
    <message>
        <source>Show Digital ID Details</source>
        <translation>Ver detalhes do ID digital</translation>
    </message>
    <message>
        <source>Transfer Digital ID</source>
        <translation>Transferir ID digital</translation>
    </message>
    <message>
        <source>Delete Digital ID</source>
        <translation>Eliminar ID digital</translation>
    </message>
    <message>
        <source>Check Expiration</source>
        <translation>Verificar expiração</translation>
    </message>
    <message>
        <source>Export Digital ID</source>
        <translation>Exportar ID digital</translation>
    </message>
    <message>
        <source>Configure Firefox</source>
        <translation>Configurar Firefox</translation>
    </message>
    <message>
        <source>Version Info</source>
        <translation>Informações da versão</translation>
    </message>
    <message>
        <source>About</source>
        <translation>Acerca de</translation>
    </message>
    <message>
        <source>About Tarnwick</source>
        <translation>Acerca do Tarnwick</translation>
    </message>
    <message>
        <source>Show Private Objects</source>
        <translation>Ver objetos privados</translation>
    </message>
    <message>
        <source>Import Digital ID</source>
        <translation>Importar ID digital</translation>
    </message>
    <message>
        <source>Import Certificate</source>
        <translation>Importar certificado</translation>
    </message>
    <message>
        <source>Delete Object</source>
        <translation>Eliminar objeto</translation>
    </message>
    <message>
        <source>Edit Label</source>
        <translation>Editar etiqueta</translation>
    </message>
    <message>
        <source>Show Details</source>
        <translation>Ver detalhes</translation>
    </message>
    <message>
        <source>Save Object</source>
        <translation>Guardar objeto</translation>
    </message>
    <message>
        <source>Register in Windows</source>
        <translation>Registar no Windows</translation>
    </message>
    <message>
        <source>Import Attribute Certificate</source>
        <translation>Importar cert. de atributo</translation>
    </message>
    <message>
        <source>Configure Proxy</source>
        <translation>Configurar proxy</translation>
    </message>
    <message>
        <source>Tokens</source>
        <translation>Tokens</translation>
    </message>
    <message>
        <source>Digital IDs</source>
        <translation>IDs digitais</translation>
    </message>
    <message>
        <source>Self enrollment</source>
        <translation>Autoinscrição</translation>
    </message>
    <message>
        <source>Renewal</source>
        <translation>Renovação</translation>
    </message>
    <message>
        <source>Preferences</source>
        <translation>Preferências</translation>
    </message>
    <message>
        <source>Tasks</source>
        <translation>Tarefas</translation>
    </message>
    <message>
        <source>Help</source>
        <translation>Ajuda</translation>
    </message>
    <message>
        <source>reading...</source>
        <translation>a ler...</translation>
    </message>
    <message>
        <source>absent</source>
        <translation>ausente</translation>
    </message>
    <message>
        <source>Reader with Token &apos;%1&apos; is removed.</source>
        <translation>O leitor com o token &apos;%1&apos; foi removido.</translation>
    </message>
    <message>
        <source>Reader &apos;%1&apos; is removed.</source>
        <translation>O leitor &apos;%1&apos; foi removido.</translation>
    </message>
    <message>
        <source>Another application updated the token &apos;%1&apos;.</source>
        <translation>Outra aplicação atualizou o token &apos;%1&apos;.</translation>
    </message>
    <message>
        <source>updating...</source>
        <translation>a atualizar...</translation>
    </message>
    <message>
        <source>A token is inserted to the reader &apos;%1&apos;.</source>
        <translation>Foi inserido um token no leitor &apos;%1&apos;.</translation>
    </message>
    <message>
        <source>Token &apos;%1&apos; is removed.</source>
        <translation>O token &apos;%1&apos; foi removido.</translation>
    </message>
    <message>
        <source>Reader &apos;%1&apos; is inserted.</source>
        <translation>O leitor &apos;%1&apos; foi ligado.</translation>
    </message>
    <message>
        <source>locked</source>
        <translation>bloqueado</translation>
    </message>
    <message>
        <source>PIN locked</source>
        <translation>PIN bloqueado</translation>
    </message>
    <message>
        <source>PUK locked</source>
        <translation>PUK bloqueado</translation>
    </message>
    <message>
        <source>operational</source>
        <translation>operacional</translation>
    </message>
    <message>
        <source>uninitialized</source>
        <translation>não inicializado</translation>
    </message>
    <message>
        <source>Blank Token</source>
        <translation>Token em branco</translation>
    </message>
    <message>
        <source>Unknown Label</source>
        <translation>Etiqueta desconhecida</translation>
    </message>
    <message>
        <source>unspecified</source>
        <translation>não especificada</translation>
    </message>
    <message>
        <source>Token Objects</source>
        <translation>Objetos do token</translation>
    </message>
    <message>
        <source>%1 (%2 bits)</source>
        <translation>%1 (%2 bits)</translation>
    </message>
    <message>
        <source>Data Object</source>
        <translation>Objeto de dados</translation>
    </message>
    <message>
        <source>Certificate</source>
        <translation>Certificado</translation>
    </message>
    <message>
        <source>Attribute Certificate</source>
        <translation>Certificado de atributos</translation>
    </message>
    <message>
        <source>Unknown</source>
        <translation>Desconhecido</translation>
    </message>
    <message>
        <source>Public Key</source>
        <translation>Chave pública</translation>
    </message>
    <message>
        <source>Private Key</source>
        <translation>Chave privada</translation>
    </message>
    <message>
        <source>Yes</source>
        <translation>Sim</translation>
    </message>
    <message>
        <source>No</source>
        <translation>Não</translation>
    </message>
    <message>
        <source>Token &apos;%1&apos; Objects</source>
        <translation>Objetos do token &apos;%1&apos;</translation>
    </message>
    <message>
        <source>Are you sure you want to delete the object with the label &apos;%1&apos;</source>
        <translation>Tem a certeza de que pretende eliminar o objeto com a etiqueta &apos;%1&apos;</translation>
    </message>
    <message>
        <source>Object is being deleted.</source>
        <translation>O objeto está a ser eliminado.</translation>
    </message>
    <message>
        <source>Token objects are being listed.</source>
        <translation>Os objetos do token estão a ser listados.</translation>
    </message>
    <message>
        <source>Listing the token&apos;s objects failed (0x%1).</source>
        <translation>Falha ao listar os objetos do token (0x%1).</translation>
    </message>
    <message>
        <source>Digital IDs are being read.</source>
        <translation>Os IDs digitais estão a ser lidos.</translation>
    </message>
    <message>
        <source>Certificate File (*.cer)</source>
        <translation>Ficheiro de certificado (*.cer)</translation>
    </message>
    <message>
        <source>Save Certificate</source>
        <translation>Guardar certificado</translation>
    </message>
    <message>
        <source>Certificate File (*.pem)</source>
        <translation>Ficheiro de certificado (*.pem)</translation>
    </message>
    <message>
        <source>Object is being saved.</source>
        <translation>O objeto está a ser guardado.</translation>
    </message>
    <message>
        <source>The certificate was not registered in Windows (0x%1).</source>
        <translation>O certificado não foi registado no Windows (0x%1).</translation>
    </message>
    <message>
        <source>The certificate &apos;%1&apos; will be registered in Windows.

Do you really want to register the certificate in Windows?</source>
        <translation>O certificado &apos;%1&apos; vai ser registado no Windows.

Pretende mesmo registar o certificado no Windows?</translation>
    </message>
    <message>
        <source>Certificate &apos;%1&apos; was not registered in Windows.
It was not possible to find the private key of the certificate.</source>
        <translation>O certificado &apos;%1&apos; não foi registado no Windows.
Não foi possível encontrar a chave privada do certificado.</translation>
    </message>
    <message>
        <source>The certificate &apos;%1&apos; was not registered in Windows (0x%2).</source>
        <translation>O certificado &apos;%1&apos; não foi registado no Windows (0x%2).</translation>
    </message>
    <message>
        <source>The certificate &apos;%1&apos; was registered in Windows successfully.</source>
        <translation>O certificado &apos;%1&apos; foi registado no Windows com êxito.</translation>
    </message>
    <message>
        <source>Information about tarnwick were dumped successfully.</source>
        <translation>As informações sobre o tarnwick foram guardadas com êxito.</translation>
    </message>
    <message>
        <source>The operation could not be started.</source>
        <translation>Não foi possível iniciar a operação.</translation>
    </message>
    <message>
        <source>Error querying the pin object (0x%1). See in information of the token the state of the PIN. If you have any questions please, contact your RA.</source>
        <translation>Erro ao consultar o objeto do PIN (0x%1). Veja o estado do PIN nas informações do token. Se tiver dúvidas, contacte a sua AR.</translation>
    </message>
    <message>
        <source>Token is wiped successfully.</source>
        <translation>O token foi limpo com êxito.</translation>
    </message>
    <message>
        <source>Token is initialized successfully.</source>
        <translation>O token foi inicializado com êxito.</translation>
    </message>
    <message>
        <source>Terminating the Current Applet will remove any access to the Digital ID currently stored on this token.

Are you sure you want to terminate the current Applet ?</source>
        <translation>Terminar o applet atual remove todo o acesso ao ID digital atualmente guardado neste token.

Tem a certeza de que pretende terminar o applet atual?</translation>
    </message>
    <message>
        <source>Token is being recycled.</source>
        <translation>O token está a ser reciclado.</translation>
    </message>
    <message>
        <source>Dumping a token&apos;s contents may potentially disclose sensitive information, such as private data objects. No private keys however will be disclosed.

Are you sure you want to continue with the dump?</source>
        <translation>Extrair o conteúdo de um token pode revelar informações sensíveis, como objetos de dados privados. No entanto, nenhuma chave privada será revelada.

Tem a certeza de que pretende continuar com a extração?</translation>
    </message>
    <message>
        <source>Token Contents File (*.tkn)</source>
        <translation>Ficheiro de conteúdo do token (*.tkn)</translation>
    </message>
    <message>
        <source>Token contents is being dumped.</source>
        <translation>O conteúdo do token está a ser extraído.</translation>
    </message>
    <message>
        <source>The token is not recognised as a Java Card (0x%1).</source>
        <translation>O token não é reconhecido como um Java Card (0x%1).</translation>
    </message>
    <message>
        <source>Object label is changed successfully.</source>
        <translation>A etiqueta do objeto foi alterada com êxito.</translation>
    </message>
    <message>
        <source>The PIN is unlocked successfully.</source>
        <translation>O PIN foi desbloqueado com êxito.</translation>
    </message>
    <message>
        <source>The PIN is changed successfully.</source>
        <translation>O PIN foi alterado com êxito.</translation>
    </message>
    <message>
        <source>The PUK is changed successfully.</source>
        <translation>O PUK foi alterado com êxito.</translation>
    </message>
    <message>
        <source>Your PIN was successfully changed!</source>
        <translation>O seu PIN foi alterado com êxito!</translation>
    </message>
    <message>
        <source>The timeout value has been changed successfully.</source>
        <translation>O valor do tempo limite foi alterado com êxito.</translation>
    </message>
    <message>
        <source>The configurations was saved sucessfully</source>
        <translation>As configurações foram guardadas com êxito</translation>
    </message>
    <message>
        <source>Tarnwick Keystead
Version %1</source>
        <translation>Tarnwick Keystead
Versão %1</translation>
    </message>
    <message>
        <source>%1 version %2
Copyright (C) Brondel.
All rights reserved.</source>
        <translation>%1 versão %2
Copyright (C) Brondel.
Todos os direitos reservados.</translation>
    </message>
    <message>
        <source>This product includes %1,
licensed under the Apache License, Version 2.0.</source>
        <translation>Este produto inclui %1,
licenciado ao abrigo da Licença Apache, Versão 2.0.</translation>
    </message>
    <message>
        <source>You may obtain a copy of the License at
%1</source>
        <translation>Pode obter uma cópia da Licença em
%1</translation>
    </message>
    <message>
        <source>The Digital ID is imported successfully.</source>
        <translation>O ID digital foi importado com êxito.</translation>
    </message>
    <message>
        <source>The Certificate is imported successfully.</source>
        <translation>O certificado foi importado com êxito.</translation>
    </message>
    <message>
        <source>Token Attribute Certificates</source>
        <translation>Certificados de atributos</translation>
    </message>
    <message>
        <source>Save Atrribute Certificate</source>
        <translation>Guardar cert. de atributo</translation>
    </message>
    <message>
        <source>No Operational Token with Attributes Certificates</source>
        <translation>Nenhum token operacional com certificados de atributos</translation>
    </message>
    <message>
        <source>Token &apos;%1&apos;</source>
        <translation>Token &apos;%1&apos;</translation>
    </message>
    <message>
        <source>The certificate is revoked. Corvane error: %1</source>
        <translation>O certificado está revogado. Erro do Corvane: %1</translation>
    </message>
    <message>
        <source>The certificate is valid.</source>
        <translation>O certificado é válido.</translation>
    </message>
    <message>
        <source>No Digital ID about to expire in the next 30 days.</source>
        <translation>Nenhum ID digital expira nos próximos 30 dias.</translation>
    </message>
    <message>
        <source>Are you sure you want to transfer the digital ID:
Issued to: %1
Issued By: %2
Expiration Date: %3</source>
        <translation>Tem a certeza de que pretende transferir o ID digital:
Emitido para: %1
Emitido por: %2
Data de validade: %3</translation>
    </message>
    <message>
        <source>Should the CA Certificates belong to the Digital ID be imported?</source>
        <translation>Pretende importar os certificados de AC que pertencem ao ID digital?</translation>
    </message>
    <message>
        <source>There is no token ready to take the Digital ID.</source>
        <translation>Não há nenhum token pronto para receber o ID digital.</translation>
    </message>
    <message>
        <source>Unable to contact token.</source>
        <translation>Não foi possível contactar o token.</translation>
    </message>
    <message>
        <source>Digital ID is being transferred.</source>
        <translation>O ID digital está a ser transferido.</translation>
    </message>
    <message>
        <source>Are you sure you want to delete the digital ID from the token:
Issued to: %1
Issued By: %2
Expiration Date: %3</source>
        <translation>Tem a certeza de que pretende eliminar o ID digital do token:
Emitido para: %1
Emitido por: %2
Data de validade: %3</translation>
    </message>
    <message>
        <source>Failed to delete the Digital ID from the token (0x%1).</source>
        <translation>Falha ao eliminar o ID digital do token (0x%1).</translation>
    </message>
    <message>
        <source>Digital ID is being deleted.</source>
        <translation>O ID digital está a ser eliminado.</translation>
    </message>
    <message>
        <source>Failed export Digital ID. The Digital ID&apos;s key pair isn&apos;t exportable (0x%1)</source>
        <translation>Falha ao exportar o ID digital. O par de chaves do ID digital não é exportável (0x%1)</translation>
    </message>
    <message>
        <source>Failed export Digital ID. There is no private key (0x%1)</source>
        <translation>Falha ao exportar o ID digital. Não existe chave privada (0x%1)</translation>
    </message>
    <message>
        <source>Failed to export Digital ID (0x%1).</source>
        <translation>Falha ao exportar o ID digital (0x%1).</translation>
    </message>
    <message>
        <source>Self-Enrollment</source>
        <translation>Autoinscrição</translation>
    </message>
    <message>
        <source>Syncronize with Corvane...</source>
        <translation>A sincronizar com o Corvane...</translation>
    </message>
    <message>
        <source>The request ID is for a renewal process. If you want to renew your certificate, please press the R button on the main screen of Tarnwick. If you have any questions, please contact your RA.</source>
        <translation>O ID do pedido é de um processo de renovação. Se pretende renovar o seu certificado, prima o botão R no ecrã principal do Tarnwick. Se tiver dúvidas, contacte a sua AR.</translation>
    </message>
    <message>
        <source>Your request is not yet available to continue the process. If you have any questions please, contact your RA.</source>
        <translation>O seu pedido ainda não está disponível para continuar o processo. Se tiver dúvidas, contacte a sua AR.</translation>
    </message>
    <message>
        <source>The order is revoked or rejected. If you have any questions please, contact your RA.</source>
        <translation>O pedido foi revogado ou rejeitado. Se tiver dúvidas, contacte a sua AR.</translation>
    </message>
    <message>
        <source>Your request is in a state that does not allow the process to continue. If you have any questions please, contact your RA.</source>
        <translation>O seu pedido está num estado que não permite continuar o processo. Se tiver dúvidas, contacte a sua AR.</translation>
    </message>
    <message>
        <source>Your request is in an invalid state. If you have any questions please, contact your RA.</source>
        <translation>O seu pedido está num estado inválido. Se tiver dúvidas, contacte a sua AR.</translation>
    </message>
    <message>
        <source>An error occured, please check your request ID. If you have any questions please, contact your RA.</source>
        <translation>Ocorreu um erro, verifique o ID do seu pedido. Se tiver dúvidas, contacte a sua AR.</translation>
    </message>
    <message>
        <source>The request ID is not for a renewal process. If you want to issue a new certificate, please press the X button on the main screen of Tarnwick. If you have any questions, please contact your RA.</source>
        <translation>O ID do pedido não é de um processo de renovação. Se pretende emitir um novo certificado, prima o botão X no ecrã principal do Tarnwick. Se tiver dúvidas, contacte a sua AR.</translation>
    </message>
    <message>
        <source>You don&apos;t have any Digital ID installed on computer. If you have any questions please, contact your RA.</source>
        <translation>Não tem nenhum ID digital instalado no computador. Se tiver dúvidas, contacte a sua AR.</translation>
    </message>
</context>
<context>
    <name>NetworkManager</name>
    <message>
        <source>The signature does not match with the certificate you are trying to renew. Please, contact your RA to more informations.</source>
        <translation>A assinatura não corresponde ao certificado que está a tentar renovar. Contacte a sua AR para mais informações.</translation>
    </message>
</context>
<context>
    <name>PinLengthRule</name>
    <message>
        <source>PUK length less than
minimum (%1 bytes).
</source>
        <translation>Comprimento do PUK inferior ao
mínimo (%1 bytes).
</translation>
    </message>
    <message>
        <source>PIN length less than
minimum (%1 bytes).
</source>
        <translation>Comprimento do PIN inferior ao
mínimo (%1 bytes).
</translation>
    </message>
    <message>
        <source>PUK length more than
maximum (%1 bytes).
</source>
        <translation>Comprimento do PUK superior ao
máximo (%1 bytes).
</translation>
    </message>
    <message>
        <source>PIN length more than
maximum (%1 bytes).
</source>
        <translation>Comprimento do PIN superior ao
máximo (%1 bytes).
</translation>
    </message>
    <message>
        <source>PUK not equal to confirmed PUK.
</source>
        <translation>O PUK não é igual ao PUK confirmado.
</translation>
    </message>
    <message>
        <source>PIN not equal to confirmed PIN.
</source>
        <translation>O PIN não é igual ao PIN confirmado.
</translation>
    </message>
</context>
<context>
    <name>ProxyConnectionTest</name>
    <message>
        <source>Socket operation timed out</source>
        <translation>A operação do socket excedeu o tempo limite</translation>
    </message>
</context>
<context>
    <name>PutOnlyData</name>
    <message>
        <source>Dialog</source>
        <translation>Caixa de diálogo</translation>
    </message>
    <message>
        <source>Enter name</source>
        <translation>Introduzir nome</translation>
    </message>
    <message>
        <source>Enter name for the new card</source>
        <translation>Introduza um nome para o novo cartão</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancelar</translation>
    </message>
    <message>
        <source>Enter a name for the card.</source>
        <translation>Introduza um nome para o cartão.</translation>
    </message>
    <message>
        <source>A card name cannot hold a backslash.</source>
        <translation>O nome do cartão não pode conter uma barra invertida.</translation>
    </message>
    <message>
        <source>A card name cannot hold control characters.</source>
        <translation>O nome do cartão não pode conter caracteres de controlo.</translation>
    </message>
    <message>
        <source>A card name can have at most %1 characters.</source>
        <translation>O nome do cartão pode ter no máximo %1 caracteres.</translation>
    </message>
</context>
<context>
    <name>QACertificate</name>
    <message>
        <source>Present</source>
        <translation>Presente</translation>
    </message>
    <message>
        <source>Info Unknown</source>
        <translation>Informação desconhecida</translation>
    </message>
    <message>
        <source>Invalid entity name</source>
        <translation>Nome de entidade inválido</translation>
    </message>
    <message>
        <source>Not Present</source>
        <translation>Ausente</translation>
    </message>
</context>
<context>
    <name>QAuthTimeOut</name>
    <message>
        <source>Dialog</source>
        <translation>Caixa de diálogo</translation>
    </message>
    <message>
        <source>Changing PIN timeout value for 
&apos;&apos;:</source>
        <translation>Alterar o tempo limite do PIN de 
&apos;&apos;:</translation>
    </message>
    <message>
        <source>Set new Timeout value (sec.):</source>
        <translation>Novo tempo limite (seg.):</translation>
    </message>
    <message>
        <source>PIN timeout disabled</source>
        <translation>Tempo limite do PIN desativado</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancelar</translation>
    </message>
    <message>
        <source>The minimum value for the timeout is 20, and the maximum 1800.</source>
        <translation>O tempo limite mínimo é 20 e o máximo 1800.</translation>
    </message>
    <message>
        <source>Changing PIN timeout value for 
&apos;%1&apos;:</source>
        <translation>Alterar o tempo limite do PIN de 
&apos;%1&apos;:</translation>
    </message>
    <message>
        <source>Error querying the pin object (0x%1).</source>
        <translation>Erro ao consultar o objeto do PIN (0x%1).</translation>
    </message>
    <message>
        <source>Timeout value less than minimum 
(%1 seconds).
</source>
        <translation>Tempo limite inferior ao mínimo 
(%1 segundos).
</translation>
    </message>
    <message>
        <source>Timeout value more than maximum 
(%1 seconds).
</source>
        <translation>Tempo limite superior ao máximo 
(%1 segundos).
</translation>
    </message>
    <message>
        <source>The timeout value is being changed.</source>
        <translation>O tempo limite está a ser alterado.</translation>
    </message>
    <message>
        <source>Cannot write object contents (0x%1). Token out of memory (0x%1).</source>
        <translation>Não é possível escrever o conteúdo do objeto (0x%1). Memória do token esgotada (0x%1).</translation>
    </message>
    <message>
        <source>Cannot write object contents (0x%1). Please contact your RA.</source>
        <translation>Não é possível escrever o conteúdo do objeto (0x%1). Contacte a sua AR.</translation>
    </message>
</context>
<context>
    <name>QCertificate</name>
    <message>
        <source>Undefined</source>
        <translation>Indefinido</translation>
    </message>
    <message>
        <source> (%1 bits)</source>
        <translation> (%1 bits)</translation>
    </message>
</context>
<context>
    <name>QChangeLoginDialog</name>
    <message>
        <source>Change PIN</source>
        <translation>Alterar PIN</translation>
    </message>
    <message>
        <source>Token Label</source>
        <translation>Nome do token</translation>
    </message>
    <message>
        <source>Enter Old PIN</source>
        <translation>Introduza o PIN antigo</translation>
    </message>
    <message>
        <source>Enter New PIN</source>
        <translation>Introduza o novo PIN</translation>
    </message>
    <message>
        <source>Confirm New PIN</source>
        <translation>Confirme o novo PIN</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancelar</translation>
    </message>
    <message>
        <source>This is the last trial, enter the correct PIN otherwise the token will be locked.</source>
        <translation>Esta é a última tentativa; introduza o PIN correto, caso contrário o token será bloqueado.</translation>
    </message>
    <message>
        <source>Change PUK</source>
        <translation>Alterar PUK</translation>
    </message>
    <message>
        <source>Enter Old PUK</source>
        <translation>Introduza o PUK antigo</translation>
    </message>
    <message>
        <source>Enter New PUK</source>
        <translation>Introduza o novo PUK</translation>
    </message>
    <message>
        <source>Confirm New PUK</source>
        <translation>Confirme o novo PUK</translation>
    </message>
    <message>
        <source>Unlock PIN</source>
        <translation>Desbloquear PIN</translation>
    </message>
    <message>
        <source>Enter PUK</source>
        <translation>Introduza o PUK</translation>
    </message>
    <message>
        <source>Change Transport PIN</source>
        <translation>Alterar PIN de transporte</translation>
    </message>
    <message>
        <source>Enter transport PIN</source>
        <translation>Introduza o PIN de transporte</translation>
    </message>
    <message>
        <source>Error querying the pin object (0x%1).</source>
        <translation>Erro ao consultar o objeto do PIN (0x%1).</translation>
    </message>
    <message>
        <source>The PUK has previously been entered incorrectly.
WARNING: You have only 1 attempt left!</source>
        <translation>O PUK já foi introduzido incorretamente.
AVISO: resta-lhe apenas 1 tentativa!</translation>
    </message>
    <message>
        <source>The PUK has previously been entered incorrectly.
WARNING: Repeated login failures may lock the token!</source>
        <translation>O PUK já foi introduzido incorretamente.
AVISO: falhas repetidas podem bloquear o token!</translation>
    </message>
    <message>
        <source>The PUK is being changed.</source>
        <translation>O PUK está a ser alterado.</translation>
    </message>
    <message>
        <source>The PIN is being unlocked.</source>
        <translation>O PIN está a ser desbloqueado.</translation>
    </message>
    <message>
        <source>The transport PIN is being changed.</source>
        <translation>O PIN de transporte está a ser alterado.</translation>
    </message>
    <message>
        <source>The PIN is being changed.</source>
        <translation>O PIN está a ser alterado.</translation>
    </message>
    <message>
        <source>Operation failed. PUK Incorrect (0x%1).</source>
        <translation>A operação falhou. PUK incorreto (0x%1).</translation>
    </message>
    <message>
        <source>Operation failed. PUK Locked (0x%1).</source>
        <translation>A operação falhou. PUK bloqueado (0x%1).</translation>
    </message>
    <message>
        <source>Operation failed. The saved state of the token is invalid (0x%1).</source>
        <translation>A operação falhou. O estado guardado do token é inválido (0x%1).</translation>
    </message>
    <message>
        <source>Token not present(0x%1).</source>
        <translation>Token não presente(0x%1).</translation>
    </message>
    <message>
        <source>Token removed before the operation could complete (0x%1).</source>
        <translation>O token foi retirado antes de a operação terminar (0x%1).</translation>
    </message>
    <message>
        <source>Operation failed (0x%1).</source>
        <translation>A operação falhou (0x%1).</translation>
    </message>
    <message>
        <source>Operation failed. PIN Incorrect (0x%1).</source>
        <translation>A operação falhou. PIN incorreto (0x%1).</translation>
    </message>
    <message>
        <source>Operation failed. PIN Locked (0x%1).</source>
        <translation>A operação falhou. PIN bloqueado (0x%1).</translation>
    </message>
</context>
<context>
    <name>QCheckCertificatesDialog</name>
    <message>
        <source>Dialog</source>
        <translation>Diálogo</translation>
    </message>
    <message>
        <source>Certificate Expiration Warning</source>
        <translation>Aviso de expiração de certificados</translation>
    </message>
    <message>
        <source>One or more Certificates have expired or about to expire in the next 30 days. 
Please contact your certificate provider to renew them.
Failure to do so will render the certificates unusable after they have expired.</source>
        <translation>Um ou mais certificados expiraram ou vão expirar nos próximos 30 dias. 
Contacte o seu fornecedor de certificados para os renovar.
Se não o fizer, os certificados deixarão de poder ser utilizados depois de expirarem.</translation>
    </message>
    <message>
        <source>Don&apos;t show this warning again for these certificates</source>
        <translation>Não mostrar novamente este aviso para estes certificados</translation>
    </message>
    <message>
        <source>View Certificate</source>
        <translation>Ver certificado</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Fechar</translation>
    </message>
    <message>
        <source>Issued to</source>
        <translation>Emitido para</translation>
    </message>
    <message>
        <source>Issued by</source>
        <translation>Emitido por</translation>
    </message>
    <message>
        <source>Expiration Date</source>
        <translation>Data de expiração</translation>
    </message>
    <message>
        <source>Certificate Store</source>
        <translation>Arquivo de certificados</translation>
    </message>
    <message>
        <source>Personal</source>
        <translation>Pessoal</translation>
    </message>
    <message>
        <source>The choice could not be saved in the user settings file %1.</source>
        <translation>Não foi possível guardar a escolha no ficheiro de definições do utilizador %1.</translation>
    </message>
    <message>
        <source>There is not enough space on the disk.</source>
        <translation>Não há espaço suficiente no disco.</translation>
    </message>
</context>
<context>
    <name>QDefineEmail</name>
    <message>
        <source>Dialog</source>
        <translation>Caixa de diálogo</translation>
    </message>
    <message>
        <source>Amendment email</source>
        <translation>Alteração de email</translation>
    </message>
    <message>
        <source>Current email</source>
        <translation>Email atual</translation>
    </message>
    <message>
        <source>New email</source>
        <translation>Novo email</translation>
    </message>
    <message>
        <source>Product to be renewed</source>
        <translation>Produto a renovar</translation>
    </message>
    <message>
        <source>Confirm</source>
        <translation>Confirmar</translation>
    </message>
    <message>
        <source>If you pretend change the current email,  insert a new email to be changed. Keep the field blank if you want to use the same email.</source>
        <translation>Se pretende alterar o email atual, introduza o novo email. Deixe o campo em branco se quiser manter o mesmo email.</translation>
    </message>
    <message>
        <source>Please confirm if the email is correct.
</source>
        <translation>Confirme se o email está correto.
</translation>
    </message>
</context>
<context>
    <name>QDefinePassphrase</name>
    <message>
        <source>Dialog</source>
        <translation>Caixa de diálogo</translation>
    </message>
    <message>
        <source>Enter renewal password</source>
        <translation>Introduza a senha de renovação</translation>
    </message>
    <message>
        <source>Re-enter renewal password</source>
        <translation>Introduza de novo a senha de renovação</translation>
    </message>
    <message>
        <source>Product to be renewed</source>
        <translation>Produto a renovar</translation>
    </message>
    <message>
        <source>Confirm</source>
        <translation>Confirmar</translation>
    </message>
    <message>
        <source>This password is used to manage the certificate (issuing, revocation, etc...). Please keep it safe, you can need it in the future.</source>
        <translation>Esta senha serve para gerir o certificado (emissão, revogação, etc.). Guarde-a em segurança, pode vir a precisar dela.</translation>
    </message>
    <message>
        <source>Passphrase must have length between
%1 and %2 characters.
</source>
        <translation>A frase-senha deve ter entre
%1 e %2 caracteres.
</translation>
    </message>
    <message>
        <source>Passphrase must contains only letters and/or numbers.
</source>
        <translation>A frase-senha só pode conter letras e/ou algarismos.
</translation>
    </message>
    <message>
        <source>Passphrase not equal to confirmed Passphrase.
</source>
        <translation>A frase-senha não é igual à frase-senha confirmada.
</translation>
    </message>
</context>
<context>
    <name>QEditLabelDialog</name>
    <message>
        <source>Dialog</source>
        <translation>Caixa de diálogo</translation>
    </message>
    <message>
        <source>Edit Label</source>
        <translation>Editar nome</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancelar</translation>
    </message>
    <message>
        <source>The label is being edited.</source>
        <translation>O nome está a ser alterado.</translation>
    </message>
</context>
<context>
    <name>QImportCertificateDialog</name>
    <message>
        <source>Dialog</source>
        <translation>Diálogo</translation>
    </message>
    <message>
        <source>Import Certificate</source>
        <translation>Importar certificado</translation>
    </message>
    <message>
        <source>Certificate File</source>
        <translation>Ficheiro do certificado</translation>
    </message>
    <message>
        <source>Import CA certificates</source>
        <translation>Importar certificados de AC</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancelar</translation>
    </message>
    <message>
        <source>Select a Certificate file</source>
        <translation>Selecionar um ficheiro de certificado</translation>
    </message>
    <message>
        <source>The Certificate is being imported.</source>
        <translation>A importar o certificado.</translation>
    </message>
</context>
<context>
    <name>QImportDigitalIDDialog</name>
    <message>
        <source>Dialog</source>
        <translation>Diálogo</translation>
    </message>
    <message>
        <source>Import Digital ID</source>
        <translation>Importar ID digital</translation>
    </message>
    <message>
        <source>Digital ID File</source>
        <translation>Ficheiro do ID digital</translation>
    </message>
    <message>
        <source>Digital ID Password</source>
        <translation>Palavra-passe do ID digital</translation>
    </message>
    <message>
        <source>Label on Token</source>
        <translation>Etiqueta no token</translation>
    </message>
    <message>
        <source>Set the ID label to a non default value</source>
        <translation>Definir uma etiqueta diferente da predefinida para o ID</translation>
    </message>
    <message>
        <source>Import CA certificates</source>
        <translation>Importar certificados de AC</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancelar</translation>
    </message>
    <message>
        <source>Select a Digital ID file</source>
        <translation>Selecionar um ficheiro de ID digital</translation>
    </message>
    <message>
        <source>The Digital ID is being imported.</source>
        <translation>A importar o ID digital.</translation>
    </message>
</context>
<context>
    <name>QInitTokenDialog</name>
    <message>
        <source>Initialize Token</source>
        <translation>Inicializar token</translation>
    </message>
    <message>
        <source>Token Model</source>
        <translation>Modelo do token</translation>
    </message>
    <message>
        <source>Token Profile</source>
        <translation>Perfil do token</translation>
    </message>
    <message>
        <source>Default Profile</source>
        <translation>Perfil predefinido</translation>
    </message>
    <message>
        <source>Token Label</source>
        <translation>Etiqueta do token</translation>
    </message>
    <message>
        <source>Enter PUK</source>
        <translation>Introduza o PUK</translation>
    </message>
    <message>
        <source>Confirm PUK</source>
        <translation>Confirme o PUK</translation>
    </message>
    <message>
        <source>Enter PIN</source>
        <translation>Introduza o PIN</translation>
    </message>
    <message>
        <source>Confirm PIN</source>
        <translation>Confirme o PIN</translation>
    </message>
    <message>
        <source>Import CA Certificates</source>
        <translation>Importar certificados de AC</translation>
    </message>
    <message>
        <source>Back</source>
        <translation>Anterior</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancelar</translation>
    </message>
    <message>
        <source>Next</source>
        <translation>Seguinte</translation>
    </message>
    <message>
        <source>Initializing a Token will delete all existing data stored on it.</source>
        <translation>Inicializar um token apaga todos os dados nele guardados.</translation>
    </message>
    <message>
        <source>Wipe Token</source>
        <translation>Limpar token</translation>
    </message>
    <message>
        <source> Wiping a Token will delete all existing data stored on it.</source>
        <translation> Limpar um token apaga todos os dados nele guardados.</translation>
    </message>
    <message>
        <source>%1 wiped!
%2</source>
        <translation>%1 limpo!
%2</translation>
    </message>
    <message>
        <source>Recycle Token</source>
        <translation>Reciclar token</translation>
    </message>
    <message>
        <source> Recycling a Token will delete all existing data stored on it.</source>
        <translation> Reciclar um token apaga todos os dados nele guardados.</translation>
    </message>
    <message>
        <source>%1 recycled!
%2</source>
        <translation>%1 reciclado!
%2</translation>
    </message>
    <message>
        <source>%1 initialized!
%2</source>
        <translation>%1 inicializado!
%2</translation>
    </message>
    <message>
        <source>Your token is being</source>
        <translation>O seu token está a ser</translation>
    </message>
    <message>
        <source>This operation may take up to 90 seconds to complete.</source>
        <translation>Esta operação pode demorar até 90 segundos a concluir.</translation>
    </message>
    <message>
        <source>Lable length more than maximum (32 bytes).
</source>
        <translation>Comprimento da etiqueta superior ao máximo (32 bytes).
</translation>
    </message>
    <message>
        <source>Empty value, you must provide a label.
</source>
        <translation>Valor vazio, tem de indicar uma etiqueta.
</translation>
    </message>
    <message>
        <source>Select CA Certificates Folder (*.p7b, *.der, *.cer, *.crt)</source>
        <translation>Selecione a pasta de certificados de AC (*.p7b, *.der, *.cer, *.crt)</translation>
    </message>
</context>
<context>
    <name>QInstallFirefoxDialog</name>
    <message>
        <source>Dialog</source>
        <translation>Diálogo</translation>
    </message>
    <message>
        <source>Tarnwick Firefox Installer</source>
        <translation>Instalador do Tarnwick para o Firefox</translation>
    </message>
    <message>
        <source>Please select a browser from the list below and press the
Install button to start the installation of Tarnwick.</source>
        <translation>Selecione um navegador da lista abaixo e prima o
botão Instalar para iniciar a instalação do Tarnwick.</translation>
    </message>
    <message>
        <source>Unable to find any Firefox or Netscape browser.

Please install a browser first and then run the
Tarnwick Firefox Installer again.</source>
        <translation>Não foi possível encontrar nenhum navegador Firefox ou Netscape.

Instale primeiro um navegador e depois execute novamente o
Instalador do Tarnwick para o Firefox.</translation>
    </message>
    <message>
        <source>Install</source>
        <translation>Instalar</translation>
    </message>
    <message>
        <source>Uninstall</source>
        <translation>Desinstalar</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Fechar</translation>
    </message>
    <message>
        <source>Failure. Browser was not found. Try to install Mozilla Firefox 32bits.</source>
        <translation>Falha. O navegador não foi encontrado. Tente instalar o Mozilla Firefox de 32 bits.</translation>
    </message>
    <message>
        <source>Installing Tarnwick in %1...</source>
        <translation>A instalar o Tarnwick em %1...</translation>
    </message>
    <message>
        <source>Tarnwick has been sucessfully installed in %1</source>
        <translation>O Tarnwick foi instalado com sucesso em %1</translation>
    </message>
    <message>
        <source>Success. %1</source>
        <translation>Sucesso. %1</translation>
    </message>
    <message>
        <source>Tarnwick failed to install in %1 (0x%2)</source>
        <translation>Falha ao instalar o Tarnwick em %1 (0x%2)</translation>
    </message>
    <message>
        <source>Failure. %1</source>
        <translation>Falha. %1</translation>
    </message>
    <message>
        <source>Removing Tarnwick from %1...</source>
        <translation>A remover o Tarnwick de %1...</translation>
    </message>
    <message>
        <source>Tarnwick has been sucessfully uninstalled from %1</source>
        <translation>O Tarnwick foi desinstalado com sucesso de %1</translation>
    </message>
    <message>
        <source>Tarnwick failed to uninstall from %1</source>
        <translation>Falha ao desinstalar o Tarnwick de %1</translation>
    </message>
    <message>
        <source>%1 has no profile yet. Start it once, so that it makes one, then install again.</source>
        <translation>%1 ainda não tem um perfil. Abra-o uma vez para que crie um e depois instale novamente.</translation>
    </message>
    <message>
        <source>Folder searched: %1</source>
        <translation>Pasta procurada: %1</translation>
    </message>
</context>
<context>
    <name>QJavaCardManager</name>
    <message>
        <source>Used %1 / Maximum %2</source>
        <translation>Utilizado %1 / Máximo %2</translation>
    </message>
</context>
<context>
    <name>QLoginDialog</name>
    <message>
        <source>Login</source>
        <translation>Início de sessão</translation>
    </message>
    <message>
        <source>Login to &apos;&apos;</source>
        <translation>Entrar em &apos;&apos;</translation>
    </message>
    <message>
        <source>Enter PIN</source>
        <translation>Introduza o PIN</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancelar</translation>
    </message>
    <message>
        <source>This is the last trial, enter the correct PIN otherwise the token will be locked.</source>
        <translation>Esta é a última tentativa. Introduza o PIN correto; caso contrário, o token será bloqueado.</translation>
    </message>
    <message>
        <source>Error querying the pin object (0x%1).</source>
        <translation>Erro ao consultar o objeto do PIN (0x%1).</translation>
    </message>
    <message>
        <source>Login to &apos;%1&apos;</source>
        <translation>Entrar em &apos;%1&apos;</translation>
    </message>
    <message>
        <source>The PIN has previously been entered incorrectly.
WARNING: You have only 1 attempt left!</source>
        <translation>O PIN já foi introduzido incorretamente.
AVISO: resta-lhe apenas 1 tentativa!</translation>
    </message>
    <message>
        <source>The PIN has previously been entered incorrectly.
WARNING: You have only %1 attempts left!</source>
        <translation>O PIN já foi introduzido incorretamente.
AVISO: restam-lhe apenas %1 tentativas!</translation>
    </message>
    <message>
        <source>Login failed. PIN Incorrect (0x%1).</source>
        <translation>Falha ao iniciar sessão. PIN incorreto (0x%1).</translation>
    </message>
    <message>
        <source>Login failed. The token is locked (0x%1).</source>
        <translation>Falha ao iniciar sessão. O token está bloqueado (0x%1).</translation>
    </message>
    <message>
        <source>Login failed. The saved state of the token is invalid (0x%1).</source>
        <translation>Falha ao iniciar sessão. O estado guardado do token é inválido (0x%1).</translation>
    </message>
    <message>
        <source>The token has a transport PIN, which needs to be changed first (0x%1).</source>
        <translation>O token tem um PIN de transporte, que tem de ser alterado primeiro (0x%1).</translation>
    </message>
    <message>
        <source>Please remove the token and insert it again (0x%1).</source>
        <translation>Retire o token e volte a inseri-lo (0x%1).</translation>
    </message>
    <message>
        <source>Login failed (0x%1).</source>
        <translation>Falha ao iniciar sessão (0x%1).</translation>
    </message>
    <message>
        <source>The PIN is being checked.</source>
        <translation>O PIN está a ser verificado.</translation>
    </message>
</context>
<context>
    <name>QManageLoginDialog</name>
    <message>
        <source>Manage PIN/PUK</source>
        <translation>Gerir PIN/PUK</translation>
    </message>
    <message>
        <source>Unlock PIN</source>
        <translation>Desbloquear PIN</translation>
    </message>
    <message>
        <source>Change PIN</source>
        <translation>Alterar PIN</translation>
    </message>
    <message>
        <source>Change Transport PIN</source>
        <translation>Alterar PIN de transporte</translation>
    </message>
    <message>
        <source>Change PUK</source>
        <translation>Alterar PUK</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancelar</translation>
    </message>
</context>
<context>
    <name>QMessageDialog</name>
    <message>
        <source>Dialog</source>
        <translation>Caixa de diálogo</translation>
    </message>
    <message>
        <source>Information</source>
        <translation>Informação</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancelar</translation>
    </message>
    <message>
        <source>Save to File</source>
        <translation>Guardar em ficheiro</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Fechar</translation>
    </message>
    <message>
        <source>Question</source>
        <translation>Pergunta</translation>
    </message>
    <message>
        <source>Yes</source>
        <translation>Sim</translation>
    </message>
    <message>
        <source>No</source>
        <translation>Não</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Erro</translation>
    </message>
    <message>
        <source>Save Error Details</source>
        <translation>Guardar detalhes do erro</translation>
    </message>
    <message>
        <source>Failed to save error. Cannot access file (0x%1).</source>
        <translation>Falha ao guardar o erro. Não é possível aceder ao ficheiro (0x%1).</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>The authentication is required!</source>
        <translation>É necessária autenticação!</translation>
    </message>
    <message>
        <source>The proxy did not accept the user name and password. Please check them in the proxy settings.</source>
        <translation>O proxy não aceitou o nome de utilizador e a palavra-passe. Verifique-os nas definições do proxy.</translation>
    </message>
    <message>
        <source>The server sent a reply larger than %1 MiB, which no answer of the server needs; it was refused. Please try again. If the error persists, contact your RA.</source>
        <translation>O servidor enviou uma resposta maior do que %1 MiB, que nenhuma resposta do servidor precisa; foi recusada. Tente novamente. Se o erro persistir, contacte a sua AR.</translation>
    </message>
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
    <message>
        <source>An error occurred</source>
        <translation>Ocorreu um erro</translation>
    </message>
    <message>
        <source>Unable to start the software, missing configuration file (0x%1).
%2</source>
        <translation>Não é possível iniciar o software, falta o ficheiro de configuração (0x%1).
%2</translation>
    </message>
    <message>
        <source>Unable to start the software, missing vendor information (0x%1).
%2</source>
        <translation>Não é possível iniciar o software, faltam as informações do fornecedor (0x%1).
%2</translation>
    </message>
    <message>
        <source>Unable to start the software, missing theme folder (0x%1).
%2</source>
        <translation>Não é possível iniciar o software, falta a pasta do tema (0x%1).
%2</translation>
    </message>
    <message>
        <source>Failed to load software. %1</source>
        <translation>Falha ao carregar o software. %1</translation>
    </message>
    <message>
        <source>Unable to start the software. Missing component (0x%1).
%2</source>
        <translation>Não é possível iniciar o software. Falta um componente (0x%1).
%2</translation>
    </message>
    <message>
        <source>CSP Library</source>
        <translation>Biblioteca CSP</translation>
    </message>
    <message>
        <source>Common Dialogs</source>
        <translation>Caixas de diálogo comuns</translation>
    </message>
    <message>
        <source>Java Card Handling Library</source>
        <translation>Biblioteca de gestão de Java Card</translation>
    </message>
    <message>
        <source>PKCS #11 Cryptoki Library</source>
        <translation>Biblioteca PKCS #11 Cryptoki</translation>
    </message>
    <message>
        <source>PKCS #11 Library wrapper with automatic login</source>
        <translation>Invólucro da biblioteca PKCS #11 com início de sessão automático</translation>
    </message>
    <message>
        <source>Task Manager</source>
        <translation>Gestor de tarefas</translation>
    </message>
    <message>
        <source>Secure Messaging Library</source>
        <translation>Biblioteca de mensagens seguras</translation>
    </message>
    <message>
        <source>Kit Library</source>
        <translation>Biblioteca Kit</translation>
    </message>
    <message>
        <source>Tarnwick Credential Provider</source>
        <translation>Fornecedor de credenciais Tarnwick</translation>
    </message>
    <message>
        <source>Read-write card-module (pkcs#15 compliant)</source>
        <translation>Módulo de cartão de leitura e escrita (compatível com pkcs#15)</translation>
    </message>
    <message>
        <source>Trusted Root CA&apos;s</source>
        <translation>AC de raiz fidedignas</translation>
    </message>
    <message>
        <source>Intermediate CA&apos;s</source>
        <translation>AC intermédias</translation>
    </message>
    <message>
        <source>It is a folder, not a file.</source>
        <translation>É uma pasta, não um ficheiro.</translation>
    </message>
    <message>
        <source>The file is empty.</source>
        <translation>O ficheiro está vazio.</translation>
    </message>
    <message>
        <source>The file is not a text file.</source>
        <translation>O ficheiro não é um ficheiro de texto.</translation>
    </message>
    <message>
        <source>The file holds no settings.</source>
        <translation>O ficheiro não contém definições.</translation>
    </message>
    <message>
        <source>Unable to start the software, cannot read the configuration file (0x%1).
%2</source>
        <translation>Não é possível iniciar o software, não é possível ler o ficheiro de configuração (0x%1).
%2</translation>
    </message>
    <message>
        <source>Unable to start the software, invalid configuration file (0x%1).
%2</source>
        <translation>Não é possível iniciar o software, ficheiro de configuração inválido (0x%1).
%2</translation>
    </message>
    <message>
        <source>The machine registry hive %1 does not exist.</source>
        <translation>A hive do registo da máquina %1 não existe.</translation>
    </message>
    <message>
        <source>The machine registry hive %1 cannot be read.</source>
        <translation>Não é possível ler a hive do registo da máquina %1.</translation>
    </message>
    <message>
        <source>The machine registry hive %1 names no installation folder: the value &quot;%2&quot; of HKEY_LOCAL_MACHINE\%3 is missing, empty or unreadable.</source>
        <translation>A hive do registo da máquina %1 não indica nenhuma pasta de instalação: o valor &quot;%2&quot; de HKEY_LOCAL_MACHINE\%3 está em falta, vazio ou ilegível.</translation>
    </message>
    <message>
        <source>Unknown error. Reply isn&apos;t recognized.</source>
        <translation>Erro desconhecido. A resposta não foi reconhecida.</translation>
    </message>
    <message>
        <source>Error in personalization. Please, contact your RA to more informations.</source>
        <translation>Erro na personalização. Contacte a sua AR para mais informações.</translation>
    </message>
    <message>
        <source>The token inserted in reader was not registered to receive the certificate.</source>
        <translation>O token inserido no leitor não foi registado para receber o certificado.</translation>
    </message>
    <message>
        <source>The certificate requested was not found. Please, contact your RA to more informations.</source>
        <translation>O certificado pedido não foi encontrado. Contacte a sua AR para mais informações.</translation>
    </message>
    <message>
        <source>The personalization password is not correct. Please, contact your RA to more informations.</source>
        <translation>A palavra-passe de personalização não está correta. Contacte a sua AR para mais informações.</translation>
    </message>
    <message>
        <source>The biometric capture result is anomaly. Please, contact your RA to more informations.</source>
        <translation>O resultado da captura biométrica é anómalo. Contacte a sua AR para mais informações.</translation>
    </message>
    <message>
        <source>The issuer of the response is not valid.</source>
        <translation>O emissor da resposta não é válido.</translation>
    </message>
    <message>
        <source>Please try again. If the error persists, contact your RA.</source>
        <translation>Tente novamente. Se o erro persistir, contacte a sua AR.</translation>
    </message>
    <message>
        <source>The server is not communicating. %1</source>
        <translation>O servidor não está a comunicar. %1</translation>
    </message>
    <message>
        <source>%1
Error code %2.</source>
        <translation>%1
Código de erro %2.</translation>
    </message>
    <message>
        <source>%1
Error code %2</source>
        <translation>%1
Código de erro %2</translation>
    </message>
    <message>
        <source>Unknown error.
Error code %2.</source>
        <translation>Erro desconhecido.
Código de erro %2.</translation>
    </message>
    <message>
        <source>Unknown error.
Error code %2</source>
        <translation>Erro desconhecido.
Código de erro %2</translation>
    </message>
    <message>
        <source>No certificates were received. Please try again. If the error persists, contact your RA.</source>
        <translation>Não foram recebidos certificados. Tente novamente. Se o erro persistir, contacte a sua AR.</translation>
    </message>
    <message>
        <source>Connection Refused Error</source>
        <translation>Erro: ligação recusada</translation>
    </message>
    <message>
        <source>Remote Host Closed Error</source>
        <translation>Erro: o anfitrião remoto fechou a ligação</translation>
    </message>
    <message>
        <source>Host Not Found Error</source>
        <translation>Erro: anfitrião não encontrado</translation>
    </message>
    <message>
        <source>Time out Error</source>
        <translation>Erro: tempo limite esgotado</translation>
    </message>
    <message>
        <source>Operation Canceled Error</source>
        <translation>Erro: operação cancelada</translation>
    </message>
    <message>
        <source>SSL configurations are wrong!</source>
        <translation>As configurações SSL estão erradas!</translation>
    </message>
    <message>
        <source>Temporary Network Failure Error</source>
        <translation>Erro: falha temporária da rede</translation>
    </message>
    <message>
        <source>Please verify if you are connected to the Internet...</source>
        <translation>Verifique se está ligado à Internet...</translation>
    </message>
    <message>
        <source>Proxy Connection Refused Error</source>
        <translation>Erro: ligação ao proxy recusada</translation>
    </message>
    <message>
        <source>Proxy Connection Closed Error</source>
        <translation>Erro: ligação ao proxy fechada</translation>
    </message>
    <message>
        <source>Proxy Not Found Error</source>
        <translation>Erro: proxy não encontrado</translation>
    </message>
    <message>
        <source>Proxy Time out Error</source>
        <translation>Erro: tempo limite do proxy esgotado</translation>
    </message>
    <message>
        <source>Unknown Proxy Error</source>
        <translation>Erro desconhecido do proxy</translation>
    </message>
    <message>
        <source>Content Access Denied</source>
        <translation>Acesso ao conteúdo negado</translation>
    </message>
    <message>
        <source>Authentication Required Error</source>
        <translation>Erro: autenticação necessária</translation>
    </message>
    <message>
        <source>Content ReSend Error</source>
        <translation>Erro ao reenviar o conteúdo</translation>
    </message>
    <message>
        <source>Protocol Unknown Error</source>
        <translation>Erro: protocolo desconhecido</translation>
    </message>
    <message>
        <source>Protocol Invalid Operation Error</source>
        <translation>Erro: operação inválida no protocolo</translation>
    </message>
    <message>
        <source>Protocol Failure</source>
        <translation>Falha de protocolo</translation>
    </message>
    <message>
        <source>The server address &quot;%1&quot; is not an HTTPS address.</source>
        <translation>O endereço do servidor &quot;%1&quot; não é um endereço HTTPS.</translation>
    </message>
    <message>
        <source>SSL error. %1</source>
        <translation>Erro SSL. %1</translation>
    </message>
    <message>
        <source>Network error: %1</source>
        <translation>Erro de rede: %1</translation>
    </message>
    <message>
        <source>Common Name</source>
        <translation>Nome comum</translation>
    </message>
    <message>
        <source>Organization Unit</source>
        <translation>Unidade organizacional</translation>
    </message>
    <message>
        <source>Organization</source>
        <translation>Organização</translation>
    </message>
    <message>
        <source>Locality</source>
        <translation>Localidade</translation>
    </message>
    <message>
        <source>State</source>
        <translation>Distrito</translation>
    </message>
    <message>
        <source>Country</source>
        <translation>País</translation>
    </message>
    <message>
        <source>Email</source>
        <translation>Correio eletrónico</translation>
    </message>
    <message>
        <source>Telehpone</source>
        <translation>Telefone</translation>
    </message>
    <message>
        <source>Domain Component</source>
        <translation>Componente de domínio</translation>
    </message>
    <message>
        <source>UPN</source>
        <translation>UPN</translation>
    </message>
    <message>
        <source>Other Name</source>
        <translation>Outro nome</translation>
    </message>
    <message>
        <source>DNS</source>
        <translation>DNS</translation>
    </message>
    <message>
        <source>X400Name</source>
        <translation>Nome X400</translation>
    </message>
    <message>
        <source>Edit Party Name</source>
        <translation>Nome da parte</translation>
    </message>
    <message>
        <source>URI</source>
        <translation>URI</translation>
    </message>
    <message>
        <source>IP Address</source>
        <translation>Endereço IP</translation>
    </message>
    <message>
        <source>Serial Number</source>
        <translation>Número de série</translation>
    </message>
    <message>
        <source>Street Address</source>
        <translation>Morada</translation>
    </message>
    <message>
        <source>Postal Code</source>
        <translation>Código postal</translation>
    </message>
    <message>
        <source>Business</source>
        <translation>Categoria de negócio</translation>
    </message>
    <message>
        <source>Postal Address</source>
        <translation>Endereço postal</translation>
    </message>
    <message>
        <source>House ID</source>
        <translation>Identificador da habitação</translation>
    </message>
    <message>
        <source>Print Value</source>
        <translation>Valor</translation>
    </message>
    <message>
        <source>Service information</source>
        <translation>Informações do serviço</translation>
    </message>
    <message>
        <source>Authorization Information</source>
        <translation>Informações de autorização</translation>
    </message>
    <message>
        <source>Ident information</source>
        <translation>Informações de identificação</translation>
    </message>
    <message>
        <source>Policy Authority information</source>
        <translation>Informações da autoridade de política</translation>
    </message>
    <message>
        <source>Group Name</source>
        <translation>Nome do grupo</translation>
    </message>
    <message>
        <source>First attribute field holds</source>
        <translation>O primeiro campo do atributo contém</translation>
    </message>
    <message>
        <source>Holder Data</source>
        <translation>Dados do titular</translation>
    </message>
    <message>
        <source>Employee Number</source>
        <translation>Número de funcionário</translation>
    </message>
    <message>
        <source>CPF</source>
        <translation>CPF</translation>
    </message>
    <message>
        <source>Other</source>
        <translation>Outro</translation>
    </message>
    <message>
        <source>Friendly Name</source>
        <translation>Nome amigável</translation>
    </message>
    <message>
        <source>Autonomous Attribute Certificate</source>
        <translation>Certificado de atributos autónomo</translation>
    </message>
    <message>
        <source>Content Version</source>
        <translation>Versão do conteúdo</translation>
    </message>
    <message>
        <source>The order&apos;s &quot;%1&quot; holds control characters, which no certificate may carry. If you have any questions please, contact your RA.</source>
        <translation>O campo &quot;%1&quot; do pedido contém caracteres de controlo, que nenhum certificado pode conter. Se tiver dúvidas, contacte a sua AR.</translation>
    </message>
    <message>
        <source>The order&apos;s &quot;%1&quot; is longer than the %2 characters a certificate allows. If you have any questions please, contact your RA.</source>
        <translation>O campo &quot;%1&quot; do pedido tem mais do que os %2 caracteres que um certificado permite. Se tiver dúvidas, contacte a sua AR.</translation>
    </message>
    <message>
        <source>It is a FIFO, not a regular file.</source>
        <translation>É um FIFO, não um ficheiro normal.</translation>
    </message>
    <message>
        <source>It is a device, not a regular file.</source>
        <translation>É um dispositivo, não um ficheiro normal.</translation>
    </message>
    <message>
        <source>It is not a regular file.</source>
        <translation>Não é um ficheiro normal.</translation>
    </message>
    <message>
        <source>The file is larger than %1.</source>
        <translation>O ficheiro é maior do que %1.</translation>
    </message>
    <message>
        <source>The file has no [%1] section.</source>
        <translation>O ficheiro não tem a secção [%1].</translation>
    </message>
    <message>
        <source>The file has no [section] lines: its settings lie outside any section, and the [%1] section is missing.</source>
        <translation>O ficheiro não tem linhas [secção]: as suas definições estão fora de qualquer secção e falta a secção [%1].</translation>
    </message>
    <message>
        <source>The machine registry hive %1 is damaged.</source>
        <translation>A hive do registo da máquina %1 está danificada.</translation>
    </message>
    <message>
        <source>It holds a key deeper than %1 levels.</source>
        <translation>Contém uma chave com mais de %1 níveis de profundidade.</translation>
    </message>
    <message>
        <source>Unable to start the software, cannot read the vendor properties file (0x%1).
%2</source>
        <translation>Não é possível iniciar o software, não é possível ler o ficheiro de propriedades do fornecedor (0x%1).
%2</translation>
    </message>
    <message>
        <source>Unable to start the software, cannot read the theme settings file (0x%1).
%2</source>
        <translation>Não é possível iniciar o software, não é possível ler o ficheiro de definições do tema (0x%1).
%2</translation>
    </message>
    <message>
        <source>Unable to start the software, invalid vendor properties file (0x%1).
%2</source>
        <translation>Não é possível iniciar o software, ficheiro de propriedades do fornecedor inválido (0x%1).
%2</translation>
    </message>
    <message>
        <source>Unable to start the software, invalid theme settings file (0x%1).
%2</source>
        <translation>Não é possível iniciar o software, ficheiro de definições do tema inválido (0x%1).
%2</translation>
    </message>
    <message>
        <source>The proxy could not connect to the server. Please try again later. If the error persists, contact your network administrator.</source>
        <translation>O proxy não conseguiu ligar-se ao servidor. Tente novamente mais tarde. Se o erro persistir, contacte o administrador da sua rede.</translation>
    </message>
    <message>
        <source>The proxy did not open the connection to the server for this request, though it does now. Please try again.</source>
        <translation>O proxy não abriu a ligação ao servidor para este pedido, embora agora a abra. Tente novamente.</translation>
    </message>
    <message>
        <source>The connection through the proxy was closed before the server answered: the proxy or the server closed it, and the server may not have received the whole request.</source>
        <translation>A ligação através do proxy foi fechada antes de o servidor responder: o proxy ou o servidor fechou-a, e o servidor pode não ter recebido o pedido completo.</translation>
    </message>
</context>
<context>
    <name>QOpenSSL</name>
    <message>
        <source>invalid</source>
        <translation>inválido</translation>
    </message>
    <message>
        <source>unsupported</source>
        <translation>não suportado</translation>
    </message>
</context>
<context>
    <name>QPKCSManager</name>
    <message>
        <source>Unknown Token</source>
        <translation>Token desconhecido</translation>
    </message>
    <message>
        <source>User</source>
        <translation>Utilizador</translation>
    </message>
    <message>
        <source>Dumping all objects of type &quot;%1&quot;
</source>
        <translation>A extrair todos os objetos do tipo &quot;%1&quot;
</translation>
    </message>
    <message>
        <source>No objects of this type were found.

</source>
        <translation>Não foram encontrados objetos deste tipo.

</translation>
    </message>
</context>
<context>
    <name>QSelectDigitalIDDialog</name>
    <message>
        <source>Dialog</source>
        <translation>Caixa de diálogo</translation>
    </message>
    <message>
        <source>Select Digital ID</source>
        <translation>Selecionar ID digital</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancelar</translation>
    </message>
    <message>
        <source>It was not possible get a Digital ID (0x%1).</source>
        <translation>Não foi possível obter um ID digital (0x%1).</translation>
    </message>
</context>
<context>
    <name>QSelectTokenDialog</name>
    <message>
        <source>Dialog</source>
        <translation>Caixa de diálogo</translation>
    </message>
    <message>
        <source>Select Token</source>
        <translation>Selecionar token</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancelar</translation>
    </message>
    <message>
        <source>Error querying the pin object (0x%1). See in information of the token the state of the PIN. If you have any questions please, contact your RA.</source>
        <translation>Erro ao consultar o objeto do PIN (0x%1). Veja o estado do PIN nas informações do token. Se tiver dúvidas, contacte a sua AR.</translation>
    </message>
</context>
<context>
    <name>QShowTokenInfoDialog</name>
    <message>
        <source>Token Information</source>
        <translation>Informações do token</translation>
    </message>
    <message>
        <source>&amp;Save to file</source>
        <translation>&amp;Guardar em ficheiro</translation>
    </message>
    <message>
        <source>&amp;Close</source>
        <translation>&amp;Fechar</translation>
    </message>
    <message>
        <source>Blank Token</source>
        <translation>Token em branco</translation>
    </message>
    <message>
        <source>&amp;Copy</source>
        <translation>&amp;Copiar</translation>
    </message>
    <message>
        <source>&amp;Copy all</source>
        <translation>Copiar &amp;tudo</translation>
    </message>
    <message>
        <source>Unable to contact token.</source>
        <translation>Não foi possível contactar o token.</translation>
    </message>
    <message>
        <source>Token Label</source>
        <translation>Etiqueta do token</translation>
    </message>
    <message>
        <source>Token Serial Number</source>
        <translation>Número de série do token</translation>
    </message>
    <message>
        <source>Token Model</source>
        <translation>Modelo do token</translation>
    </message>
    <message>
        <source>Series Completion</source>
        <translation>Conclusão da série</translation>
    </message>
    <message>
        <source>No</source>
        <translation>Não</translation>
    </message>
    <message>
        <source>Yes</source>
        <translation>Sim</translation>
    </message>
    <message>
        <source>ATR</source>
        <translation>ATR</translation>
    </message>
    <message>
        <source>Applet Version</source>
        <translation>Versão do applet</translation>
    </message>
    <message>
        <source>Recycle Count</source>
        <translation>Contagem de reciclagens</translation>
    </message>
    <message>
        <source>Secure Messaging Enable</source>
        <translation>Mensagens seguras ativadas</translation>
    </message>
    <message>
        <source>Registry Card Type</source>
        <translation>Tipo de cartão no registo</translation>
    </message>
    <message>
        <source>CSP</source>
        <translation>CSP</translation>
    </message>
    <message>
        <source>PIN Status</source>
        <translation>Estado do PIN</translation>
    </message>
    <message>
        <source>PIN Length</source>
        <translation>Comprimento do PIN</translation>
    </message>
    <message>
        <source>Maximum %1 bytes, Minimum %2 bytes</source>
        <translation>Máximo de %1 bytes, mínimo de %2 bytes</translation>
    </message>
    <message>
        <source>PIN Timeout</source>
        <translation>Tempo limite do PIN</translation>
    </message>
    <message>
        <source>Last Pin Change</source>
        <translation>Última alteração do PIN</translation>
    </message>
    <message>
        <source>day(s) ago</source>
        <translation>dia(s) atrás</translation>
    </message>
    <message>
        <source>today</source>
        <translation>hoje</translation>
    </message>
    <message>
        <source>PUK Status</source>
        <translation>Estado do PUK</translation>
    </message>
    <message>
        <source>PIN Retries (Left/Maximum)</source>
        <translation>Tentativas do PIN (restantes/máximo)</translation>
    </message>
    <message>
        <source>Public Memory</source>
        <translation>Memória pública</translation>
    </message>
    <message>
        <source>Private Memory</source>
        <translation>Memória privada</translation>
    </message>
    <message>
        <source>Un-Initialized</source>
        <translation>Não inicializado</translation>
    </message>
    <message>
        <source>PIN LOCKED</source>
        <translation>PIN BLOQUEADO</translation>
    </message>
    <message>
        <source>One final attempt left to enter the PIN correctly</source>
        <translation>Resta uma última tentativa para introduzir o PIN corretamente</translation>
    </message>
    <message>
        <source>PIN has been entered incorrectly at least once</source>
        <translation>O PIN foi introduzido incorretamente pelo menos uma vez</translation>
    </message>
    <message>
        <source>PIN is still set to transport value and must be changed</source>
        <translation>O PIN ainda tem o valor de transporte e tem de ser alterado</translation>
    </message>
    <message>
        <source>PIN OK</source>
        <translation>PIN OK</translation>
    </message>
    <message>
        <source>One final attempt left to enter the PUK correctly</source>
        <translation>Resta uma última tentativa para introduzir o PUK corretamente</translation>
    </message>
    <message>
        <source>PUK LOCKED</source>
        <translation>PUK BLOQUEADO</translation>
    </message>
    <message>
        <source>PUK has been entered incorrectly at least once</source>
        <translation>O PUK foi introduzido incorretamente pelo menos uma vez</translation>
    </message>
    <message>
        <source>PUK OK</source>
        <translation>PUK OK</translation>
    </message>
    <message>
        <source>not available</source>
        <translation>não disponível</translation>
    </message>
    <message>
        <source>Total &gt;= %1K bytes / %2 free bytes / %3 used bytes</source>
        <translation>Total &gt;= %1K bytes / %2 bytes livres / %3 bytes utilizados</translation>
    </message>
    <message>
        <source>seconds</source>
        <translation>segundos</translation>
    </message>
    <message>
        <source>disabled</source>
        <translation>desativado</translation>
    </message>
    <message>
        <source>unknown</source>
        <translation>desconhecido</translation>
    </message>
    <message>
        <source>The information was copied.</source>
        <translation>As informações foram copiadas.</translation>
    </message>
    <message>
        <source>The entire information was copied.</source>
        <translation>Todas as informações foram copiadas.</translation>
    </message>
    <message>
        <source>Save Token Information</source>
        <translation>Guardar informações do token</translation>
    </message>
    <message>
        <source>The file was saved sucessfully</source>
        <translation>O ficheiro foi guardado com êxito</translation>
    </message>
    <message>
        <source>Failed to save. (0x%1)</source>
        <translation>Falha ao guardar. (0x%1)</translation>
    </message>
</context>
<context>
    <name>QVersionInfoDialog</name>
    <message>
        <source>Version Information</source>
        <translation>Informações de versão</translation>
    </message>
    <message>
        <source>Product Information</source>
        <translation>Informações do produto</translation>
    </message>
    <message>
        <source>Product Name</source>
        <translation>Nome do produto</translation>
    </message>
    <message>
        <source>Version</source>
        <translation>Versão</translation>
    </message>
    <message>
        <source>Build</source>
        <translation>Compilação</translation>
    </message>
    <message>
        <source>Distribution</source>
        <translation>Distribuição</translation>
    </message>
    <message>
        <source>Installed Files</source>
        <translation>Ficheiros instalados</translation>
    </message>
    <message>
        <source>Save to File</source>
        <translation>Guardar em ficheiro</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Fechar</translation>
    </message>
    <message>
        <source>Description</source>
        <translation>Descrição</translation>
    </message>
    <message>
        <source>File Name</source>
        <translation>Nome do ficheiro</translation>
    </message>
    <message>
        <source>File Version</source>
        <translation>Versão do ficheiro</translation>
    </message>
    <message>
        <source>Tarnwick Desk</source>
        <translation>Tarnwick Desk</translation>
    </message>
    <message>
        <source>Product Name: %1</source>
        <translation>Nome do produto: %1</translation>
    </message>
    <message>
        <source>Product Version: %1</source>
        <translation>Versão do produto: %1</translation>
    </message>
    <message>
        <source>Product Build: %1</source>
        <translation>Compilação do produto: %1</translation>
    </message>
    <message>
        <source>Product Distribution: %1</source>
        <translation>Distribuição do produto: %1</translation>
    </message>
    <message>
        <source>not installed</source>
        <translation>não instalado</translation>
    </message>
    <message>
        <source>unknown version</source>
        <translation>versão desconhecida</translation>
    </message>
    <message>
        <source>Operating system: %1, %2</source>
        <translation>Sistema operativo: %1, %2</translation>
    </message>
    <message>
        <source>Save Version information</source>
        <translation>Guardar informações de versão</translation>
    </message>
    <message>
        <source>Failed to save (0x%1).</source>
        <translation>Falha ao guardar (0x%1).</translation>
    </message>
</context>
<context>
    <name>QViewAttrCertificateDialog</name>
    <message>
        <source>Dialog</source>
        <translation>Diálogo</translation>
    </message>
    <message>
        <source>Attribute Certificate Information</source>
        <translation>Informações do certificado de atributos</translation>
    </message>
    <message>
        <source>General Information</source>
        <translation>Informações gerais</translation>
    </message>
    <message>
        <source>Certification Path</source>
        <translation>Caminho de certificação</translation>
    </message>
    <message>
        <source>Verify</source>
        <translation>Verificar</translation>
    </message>
    <message>
        <source>Save to File</source>
        <translation>Guardar em ficheiro</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Fechar</translation>
    </message>
    <message>
        <source>Issued to</source>
        <translation>Emitido para</translation>
    </message>
    <message>
        <source>Issued by</source>
        <translation>Emitido por</translation>
    </message>
    <message>
        <source>Expiration Date</source>
        <translation>Data de expiração</translation>
    </message>
    <message>
        <source>The information was copied.</source>
        <translation>As informações foram copiadas.</translation>
    </message>
    <message>
        <source>The entire information was copied.</source>
        <translation>Todas as informações foram copiadas.</translation>
    </message>
    <message>
        <source>The information cannot be displayed because a problem was found.</source>
        <translation>Não é possível mostrar as informações porque foi encontrado um problema.</translation>
    </message>
    <message>
        <source>Version:</source>
        <translation>Versão:</translation>
    </message>
    <message>
        <source>Serial Number:</source>
        <translation>Número de série:</translation>
    </message>
    <message>
        <source>Holder Information</source>
        <translation>Informações do titular</translation>
    </message>
    <message>
        <source>Issuer Information</source>
        <translation>Informações do emissor</translation>
    </message>
    <message>
        <source>Valid not before:</source>
        <translation>Válido a partir de:</translation>
    </message>
    <message>
        <source>Valid not after:</source>
        <translation>Válido até:</translation>
    </message>
    <message>
        <source>&amp;Copy</source>
        <translation>&amp;Copiar</translation>
    </message>
    <message>
        <source>&amp;Copy all</source>
        <translation>Copiar &amp;tudo</translation>
    </message>
    <message>
        <source>No Attributes present</source>
        <translation>Sem atributos</translation>
    </message>
    <message>
        <source>Attributes</source>
        <translation>Atributos</translation>
    </message>
    <message>
        <source>Authentication</source>
        <translation>Autenticação</translation>
    </message>
    <message>
        <source>Identity Access</source>
        <translation>Acesso por identidade</translation>
    </message>
    <message>
        <source>Charging Identity</source>
        <translation>Identidade de faturação</translation>
    </message>
    <message>
        <source>Group</source>
        <translation>Grupo</translation>
    </message>
    <message>
        <source>Role</source>
        <translation>Função</translation>
    </message>
    <message>
        <source>Holder Data</source>
        <translation>Dados do titular</translation>
    </message>
    <message>
        <source>Role Name</source>
        <translation>Nome da função</translation>
    </message>
    <message>
        <source>Role Authority</source>
        <translation>Autoridade da função</translation>
    </message>
    <message>
        <source>Extensions</source>
        <translation>Extensões</translation>
    </message>
    <message>
        <source>Yes</source>
        <translation>Sim</translation>
    </message>
</context>
<context>
    <name>QViewCertificateDialog</name>
    <message>
        <source>Dialog</source>
        <translation>Caixa de diálogo</translation>
    </message>
    <message>
        <source>Certificate Information</source>
        <translation>Informações do certificado</translation>
    </message>
    <message>
        <source>General Information</source>
        <translation>Informações gerais</translation>
    </message>
    <message>
        <source>Certification Path</source>
        <translation>Caminho de certificação</translation>
    </message>
    <message>
        <source>Verify</source>
        <translation>Verificar</translation>
    </message>
    <message>
        <source>Save to File</source>
        <translation>Guardar em ficheiro</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Fechar</translation>
    </message>
    <message>
        <source>Issued to</source>
        <translation>Emitido para</translation>
    </message>
    <message>
        <source>Issued by</source>
        <translation>Emitido por</translation>
    </message>
    <message>
        <source>Expiration Date</source>
        <translation>Data de expiração</translation>
    </message>
    <message>
        <source>Certificate Store</source>
        <translation>Arquivo de certificados</translation>
    </message>
    <message>
        <source>Save Certificate</source>
        <translation>Guardar certificado</translation>
    </message>
    <message>
        <source>Failed to save (0x%1).</source>
        <translation>Falha ao guardar (0x%1).</translation>
    </message>
    <message>
        <source>Object is saved successfully.</source>
        <translation>O objeto foi guardado com êxito.</translation>
    </message>
    <message>
        <source>The information was copied.</source>
        <translation>A informação foi copiada.</translation>
    </message>
    <message>
        <source>The entire information was copied.</source>
        <translation>Toda a informação foi copiada.</translation>
    </message>
    <message>
        <source>Digital Signature</source>
        <translation>Assinatura digital</translation>
    </message>
    <message>
        <source>Non Repudiation</source>
        <translation>Não repúdio</translation>
    </message>
    <message>
        <source>Key Encipherment</source>
        <translation>Cifra de chaves</translation>
    </message>
    <message>
        <source>Data Encipherment</source>
        <translation>Cifra de dados</translation>
    </message>
    <message>
        <source>Key Agreement</source>
        <translation>Acordo de chaves</translation>
    </message>
    <message>
        <source>Certificate Signing</source>
        <translation>Assinatura de certificados</translation>
    </message>
    <message>
        <source>CRL Signing</source>
        <translation>Assinatura de CRL</translation>
    </message>
    <message>
        <source>Encryption</source>
        <translation>Cifra</translation>
    </message>
    <message>
        <source>Server Authentication</source>
        <translation>Autenticação de servidor</translation>
    </message>
    <message>
        <source>Client Authentication</source>
        <translation>Autenticação de cliente</translation>
    </message>
    <message>
        <source>Code Signing</source>
        <translation>Assinatura de código</translation>
    </message>
    <message>
        <source>Secure Email</source>
        <translation>Correio eletrónico seguro</translation>
    </message>
    <message>
        <source>IPSec Endpoint Authentication</source>
        <translation>Autenticação de extremidade IPSec</translation>
    </message>
    <message>
        <source>IPSec Tunnel Authentication</source>
        <translation>Autenticação de túnel IPSec</translation>
    </message>
    <message>
        <source>IPSec User Authentication</source>
        <translation>Autenticação de utilizador IPSec</translation>
    </message>
    <message>
        <source>Time Stamping</source>
        <translation>Carimbo temporal</translation>
    </message>
    <message>
        <source>OCSP Authentication</source>
        <translation>Autenticação OCSP</translation>
    </message>
    <message>
        <source>Version:</source>
        <translation>Versão:</translation>
    </message>
    <message>
        <source>Serial Number:</source>
        <translation>Número de série:</translation>
    </message>
    <message>
        <source>Owner Information</source>
        <translation>Informações do titular</translation>
    </message>
    <message>
        <source>Issuer Information</source>
        <translation>Informações do emissor</translation>
    </message>
    <message>
        <source>Usage</source>
        <translation>Utilização</translation>
    </message>
    <message>
        <source>Extended Usage</source>
        <translation>Utilização alargada</translation>
    </message>
    <message>
        <source>Issuing date:</source>
        <translation>Data de emissão:</translation>
    </message>
    <message>
        <source>Expiration date:</source>
        <translation>Data de expiração:</translation>
    </message>
    <message>
        <source>SHA1 Fingerprint:</source>
        <translation>Impressão digital SHA1:</translation>
    </message>
    <message>
        <source>MD5 Fingerprint:</source>
        <translation>Impressão digital MD5:</translation>
    </message>
    <message>
        <source>Public Key:</source>
        <translation>Chave pública:</translation>
    </message>
    <message>
        <source>The certificate has expired</source>
        <translation>O certificado expirou</translation>
    </message>
    <message>
        <source>The certificate will expire today</source>
        <translation>O certificado expira hoje</translation>
    </message>
    <message>
        <source>The certificate will expire in %1 days</source>
        <translation>O certificado expira dentro de %1 dias</translation>
    </message>
    <message>
        <source>Status:</source>
        <translation>Estado:</translation>
    </message>
    <message>
        <source>&amp;Copy</source>
        <translation>&amp;Copiar</translation>
    </message>
    <message>
        <source>&amp;Copy all</source>
        <translation>Copiar &amp;tudo</translation>
    </message>
    <message>
        <source>Failed to verifying (0x%1). 
Reason: The issuer certificate could not be found</source>
        <translation>Falha na verificação (0x%1). 
Motivo: Não foi possível encontrar o certificado do emissor</translation>
    </message>
    <message>
        <source>Failed to verifying (0x%1). 
Reason: CRL of a certificate could not be found</source>
        <translation>Falha na verificação (0x%1). 
Motivo: Não foi possível encontrar a CRL de um certificado</translation>
    </message>
    <message>
        <source>Failed to verifying (0x%1). 
Reason: Certificate signature could not be decrypted</source>
        <translation>Falha na verificação (0x%1). 
Motivo: Não foi possível decifrar a assinatura do certificado</translation>
    </message>
    <message>
        <source>Failed to verifying (0x%1). 
Reason: Public key in the certificate could not be read</source>
        <translation>Falha na verificação (0x%1). 
Motivo: Não foi possível ler a chave pública do certificado</translation>
    </message>
    <message>
        <source>Failed to verifying (0x%1). 
Reason: Signature of the certificate is invalid</source>
        <translation>Falha na verificação (0x%1). 
Motivo: A assinatura do certificado é inválida</translation>
    </message>
    <message>
        <source>Failed to verifying (0x%1). 
Reason: Certificate is not yet valid: the notBefore date is after the current time</source>
        <translation>Falha na verificação (0x%1). 
Motivo: O certificado ainda não é válido: a data notBefore é posterior à hora atual</translation>
    </message>
    <message>
        <source>Failed to verifying (0x%1). 
Reason: Certificate has expired: that is the notAfter date is before the current time</source>
        <translation>Falha na verificação (0x%1). 
Motivo: O certificado expirou: a data notAfter é anterior à hora atual</translation>
    </message>
    <message>
        <source>Failed to verifying (0x%1). 
Reason: CRL is not yet valid</source>
        <translation>Falha na verificação (0x%1). 
Motivo: A CRL ainda não é válida</translation>
    </message>
    <message>
        <source>Failed to verifying (0x%1). 
Reason: CRL has expired</source>
        <translation>Falha na verificação (0x%1). 
Motivo: A CRL expirou</translation>
    </message>
    <message>
        <source>Failed to verifying (0x%1). 
Reason: Self signed certificate and it cannot be found in the list of trusted certificates</source>
        <translation>Falha na verificação (0x%1). 
Motivo: Certificado autoassinado que não consta da lista de certificados fidedignos</translation>
    </message>
    <message>
        <source>Failed to verifying (0x%1). 
Reason: Self signed certificate in certificate chain. The certificate chain could be built up using the untrusted certificates but the root could not be found locally</source>
        <translation>Falha na verificação (0x%1). 
Motivo: Certificado autoassinado na cadeia de certificados. Foi possível construir a cadeia com os certificados não fidedignos, mas a raiz não foi encontrada localmente</translation>
    </message>
    <message>
        <source>Failed to verifying (0x%1). 
Reason: Issuer certificate of a locally looked up certificate could not be found. This normally means the list of trusted certificates is not complete</source>
        <translation>Falha na verificação (0x%1). 
Motivo: Não foi possível encontrar o certificado do emissor de um certificado procurado localmente. Normalmente isto significa que a lista de certificados fidedignos está incompleta</translation>
    </message>
    <message>
        <source>Failed to verifying (0x%1). 
Reason: No signatures could be verified because the chain contains only one certificate and it is not self signed</source>
        <translation>Falha na verificação (0x%1). 
Motivo: Não foi possível verificar nenhuma assinatura porque a cadeia contém apenas um certificado e este não é autoassinado</translation>
    </message>
    <message>
        <source>Failed to verifying (0x%1). 
Reason: Certificate has been revoked.</source>
        <translation>Falha na verificação (0x%1). 
Motivo: O certificado foi revogado.</translation>
    </message>
    <message>
        <source>Failed to verifying (0x%1). 
Reason: CA certificate is invalid. Either it is not a CA or its extensions are not consistent with the supplied purpose</source>
        <translation>Falha na verificação (0x%1). 
Motivo: O certificado da AC é inválido. Ou não é uma AC ou as suas extensões não são coerentes com a finalidade indicada</translation>
    </message>
    <message>
        <source>Failed to verifying (0x%1). 
Reason: Root CA is not marked as trusted for the specified purpose</source>
        <translation>Falha na verificação (0x%1). 
Motivo: A AC raiz não está marcada como fidedigna para a finalidade indicada</translation>
    </message>
    <message>
        <source>Failed to verifying (0x%1). 
Reason: Root CA is marked to reject the specified purpose</source>
        <translation>Falha na verificação (0x%1). 
Motivo: A AC raiz está marcada para rejeitar a finalidade indicada</translation>
    </message>
    <message>
        <source>Failed to verifying (0x%1). 
Reason: A certificate extension had an invalid value or some value inconsistent with other extensions</source>
        <translation>Falha na verificação (0x%1). 
Motivo: Uma extensão do certificado tem um valor inválido ou incoerente com outras extensões</translation>
    </message>
    <message>
        <source>The issuer name is invalid (0x%1).</source>
        <translation>O nome do emissor é inválido (0x%1).</translation>
    </message>
    <message>
        <source>The subject name is invalid (0x%1).</source>
        <translation>O nome do titular é inválido (0x%1).</translation>
    </message>
    <message>
        <source>Invalid not before date (0x%1).</source>
        <translation>Data de início de validade inválida (0x%1).</translation>
    </message>
    <message>
        <source>Invalid expiry date (0x%1).</source>
        <translation>Data de expiração inválida (0x%1).</translation>
    </message>
    <message>
        <source>Certificate not valid yet (0x%1).</source>
        <translation>O certificado ainda não é válido (0x%1).</translation>
    </message>
    <message>
        <source>The certificate is expired (0x%1).</source>
        <translation>O certificado expirou (0x%1).</translation>
    </message>
    <message>
        <source>The stack of the certificates is invalid (0x%1).</source>
        <translation>A lista de certificados é inválida (0x%1).</translation>
    </message>
    <message>
        <source>Unable to find issuer certificate (0x%1).</source>
        <translation>Não foi possível encontrar o certificado do emissor (0x%1).</translation>
    </message>
    <message>
        <source>The public key of the issuer is invalid (0x%1).</source>
        <translation>A chave pública do emissor é inválida (0x%1).</translation>
    </message>
    <message>
        <source>The signature from certificate is invalid (0x%1).</source>
        <translation>A assinatura do certificado é inválida (0x%1).</translation>
    </message>
    <message>
        <source>Certificate chain is invalid or incomplete (0x%1).</source>
        <translation>A cadeia de certificados é inválida ou está incompleta (0x%1).</translation>
    </message>
    <message>
        <source>Failed to verifying (0x%1). 
Reason: The response is invalid</source>
        <translation>Falha na verificação (0x%1). 
Motivo: A resposta é inválida</translation>
    </message>
    <message>
        <source>Failed to verifying (0x%1). 
Reason: The connection failed.
Verify the Internet connection and firewall/antivirus settings</source>
        <translation>Falha na verificação (0x%1). 
Motivo: A ligação falhou.
Verifique a ligação à Internet e as definições da firewall/antivírus</translation>
    </message>
    <message>
        <source>Failed to verifying (0x%1). 
Reason: The signature is wrong</source>
        <translation>Falha na verificação (0x%1). 
Motivo: A assinatura está errada</translation>
    </message>
    <message>
        <source>Failed to verifying (0x%1). 
Reason: The OCSP adress is wrong</source>
        <translation>Falha na verificação (0x%1). 
Motivo: O endereço OCSP está errado</translation>
    </message>
    <message>
        <source>Failed to verifying (0x%1). 
Reason: Out of memory</source>
        <translation>Falha na verificação (0x%1). 
Motivo: Memória insuficiente</translation>
    </message>
    <message>
        <source>Failed to verifying (0x%1). 
Reason: Unknown error</source>
        <translation>Falha na verificação (0x%1). 
Motivo: Erro desconhecido</translation>
    </message>
    <message>
        <source>Failed to verifying (0x%1). 
Reason: Without access to verify the certificate</source>
        <translation>Falha na verificação (0x%1). 
Motivo: Sem acesso para verificar o certificado</translation>
    </message>
    <message>
        <source>Failed to verifying (0x%1). 
Reason: It is required a signature</source>
        <translation>Falha na verificação (0x%1). 
Motivo: É necessária uma assinatura</translation>
    </message>
    <message>
        <source>Failed to verifying (0x%1). 
Reason: Unknown error, try later please</source>
        <translation>Falha na verificação (0x%1). 
Motivo: Erro desconhecido, tente mais tarde</translation>
    </message>
    <message>
        <source>Failed to verifying (0x%1). 
Reason: An internal error occurred</source>
        <translation>Falha na verificação (0x%1). 
Motivo: Ocorreu um erro interno</translation>
    </message>
    <message>
        <source>Failed to verifying (0x%1). 
Reason: The CA Certificate was not found</source>
        <translation>Falha na verificação (0x%1). 
Motivo: O certificado da AC não foi encontrado</translation>
    </message>
    <message>
        <source>The Certificate is Good</source>
        <translation>O certificado é válido</translation>
    </message>
    <message>
        <source>Failed to verifying (0x%1). 
Reason: Certificate revoked</source>
        <translation>Falha na verificação (0x%1). 
Motivo: Certificado revogado</translation>
    </message>
    <message>
        <source>Failed to verifying (0x%1). 
Reason: Certificate is not recognized by OCSP</source>
        <translation>Falha na verificação (0x%1). 
Motivo: O certificado não é reconhecido pelo OCSP</translation>
    </message>
    <message>
        <source>Failed to verifying (0x%1). 
Reason: The CA was not found</source>
        <translation>Falha na verificação (0x%1). 
Motivo: A AC não foi encontrada</translation>
    </message>
    <message>
        <source>Failed to verifying (0x%1). 
Reason: The OCSP response was inconclusive</source>
        <translation>Falha na verificação (0x%1). 
Motivo: A resposta OCSP foi inconclusiva</translation>
    </message>
    <message>
        <source>It was not possible verify the certificate, please try again (0x%1).</source>
        <translation>Não foi possível verificar o certificado, tente novamente (0x%1).</translation>
    </message>
    <message>
        <source>It was not possible verify the certificate, please try again.</source>
        <translation>Não foi possível verificar o certificado, tente novamente.</translation>
    </message>
    <message>
        <source>The certificate is being verified.</source>
        <translation>A verificar o certificado.</translation>
    </message>
</context>
<context>
    <name>QWaitDialog</name>
    <message>
        <source>Dialog</source>
        <translation>Caixa de diálogo</translation>
    </message>
</context>
<context>
    <name>QueryUnknown</name>
    <message>
        <source>Dialog</source>
        <translation>Caixa de diálogo</translation>
    </message>
    <message>
        <source>Unknown Java Card</source>
        <translation>Java Card desconhecido</translation>
    </message>
    <message>
        <source>Registry key for this Java Card:</source>
        <translation>Chave de registo para este Java Card:</translation>
    </message>
    <message>
        <source>Copy to clipboard</source>
        <translation>Copiar para a área de transferência</translation>
    </message>
    <message>
        <source>Copy a registry settings from a Known Java Card:</source>
        <translation>Copiar as definições de registo de um Java Card conhecido:</translation>
    </message>
    <message>
        <source>Save Registry File</source>
        <translation>Guardar ficheiro de registo</translation>
    </message>
    <message>
        <source>Apply Settings</source>
        <translation>Aplicar definições</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancelar</translation>
    </message>
    <message>
        <source>The text was copied sucessfully.</source>
        <translation>O texto foi copiado com êxito.</translation>
    </message>
    <message>
        <source>The card key &apos;%1&apos; cannot name a registry key.</source>
        <translation>A chave do cartão &apos;%1&apos; não pode dar nome a uma chave de registo.</translation>
    </message>
    <message>
        <source>The ATR of the card could not be read, so the card cannot be registered.</source>
        <translation>Não foi possível ler o ATR do cartão, pelo que o cartão não pode ser registado.</translation>
    </message>
    <message>
        <source>A smart card named &apos;%1&apos; is registered already. Do you want to replace its registration with this card&apos;s ATR?</source>
        <translation>Já está registado um cartão inteligente com o nome &apos;%1&apos;. Pretende substituir o seu registo pelo ATR deste cartão?</translation>
    </message>
    <message>
        <source>The registry settings for &apos;%1&apos; have successfully been copied from the settings for &apos;%2&apos;.

You should now be able to initialise the token.</source>
        <translation>As definições de registo de &apos;%1&apos; foram copiadas com êxito das definições de &apos;%2&apos;.

Já deverá conseguir inicializar o token.</translation>
    </message>
    <message>
        <source>The settings hold characters that a registry file cannot store (only Latin-1 characters). Choose a name without them, or apply the settings directly.</source>
        <translation>As definições contêm caracteres que um ficheiro de registo não consegue guardar (apenas caracteres Latin-1). Escolha um nome sem eles ou aplique as definições diretamente.</translation>
    </message>
    <message>
        <source>Unable to save object. Cannot access file (0x%1).</source>
        <translation>Não foi possível guardar o objeto. Não é possível aceder ao ficheiro (0x%1).</translation>
    </message>
    <message>
        <source>The registry file has been written successfully</source>
        <translation>O ficheiro de registo foi escrito com êxito</translation>
    </message>
    <message>
        <source>Unable to open %1 for reading</source>
        <translation>Não foi possível abrir %1 para leitura</translation>
    </message>
    <message>
        <source>Unable to write the value &apos;%1&apos; in %2 (0x%3).</source>
        <translation>Não foi possível escrever o valor &apos;%1&apos; em %2 (0x%3).</translation>
    </message>
    <message>
        <source>Unable to open %1 for writing</source>
        <translation>Não foi possível abrir %1 para escrita</translation>
    </message>
    <message>
        <source>Unable to write %1 and %2 in the registry (0x%3).</source>
        <translation>Não foi possível escrever %1 e %2 no registo (0x%3).</translation>
    </message>
    <message>
        <source>There is not enough space on the disk.</source>
        <translation>Não há espaço suficiente no disco.</translation>
    </message>
</context>
<context>
    <name>QueryUnknownMessage</name>
    <message>
        <source>Unknown ATR</source>
        <translation>ATR desconhecido</translation>
    </message>
    <message>
        <source>Copy to clipboard </source>
        <translation>Copiar para a área de transferência </translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Fechar</translation>
    </message>
    <message>
        <source>The ATR for this card is not registered correctly for use in Microsoft CryptoAPI applications. Please report this ATR and the type of card to %1. You can copy the ATR to the clipboard for use in e-mail messages by clicking &quot;Copy to clipboard&quot;.</source>
        <translation>O ATR deste cartão não está registado corretamente para utilização em aplicações Microsoft CryptoAPI. Comunique este ATR e o tipo de cartão para %1. Pode copiar o ATR para a área de transferência, para o utilizar em mensagens de correio eletrónico, clicando em &quot;Copiar para a área de transferência&quot;.</translation>
    </message>
</context>
<context>
    <name>Renewal</name>
    <message>
        <source>The password of your request is now the pass phrase you have just chosen.</source>
        <translation>A palavra-passe do seu pedido é agora a frase secreta que acabou de escolher.</translation>
    </message>
    <message>
        <source>It was not possible get the certificate value.</source>
        <translation>Não foi possível obter o valor do certificado.</translation>
    </message>
    <message>
        <source>It wasn&apos;t possible get the certificate, please try again.</source>
        <translation>Não foi possível obter o certificado, tente novamente.</translation>
    </message>
    <message>
        <source>An error occured while signing. Please contact your RA.</source>
        <translation>Ocorreu um erro ao assinar. Contacte a sua AR.</translation>
    </message>
    <message>
        <source>Error: %1</source>
        <translation>Erro: %1</translation>
    </message>
    <message>
        <source>It was not possible to do the signature</source>
        <translation>Não foi possível fazer a assinatura</translation>
    </message>
    <message>
        <source>The Digital ID selected was not found in Windows Store (0x%1). Please contact your RA.</source>
        <translation>O ID digital selecionado não foi encontrado no arquivo de certificados do Windows (0x%1). Contacte a sua AR.</translation>
    </message>
    <message>
        <source>The algorithm specified is invalid (0x%1). Please contact your RA.</source>
        <translation>O algoritmo indicado é inválido (0x%1). Contacte a sua AR.</translation>
    </message>
    <message>
        <source>The key set of Digital ID selected was not found in Windows Store (0x%1). Please contact your RA.</source>
        <translation>O conjunto de chaves do ID digital selecionado não foi encontrado no arquivo de certificados do Windows (0x%1). Contacte a sua AR.</translation>
    </message>
    <message>
        <source>The key of Digital ID selected was not found in Windows Store, probably it is on token (0x%1). Please contact your RA.</source>
        <translation>A chave do ID digital selecionado não foi encontrada no arquivo de certificados do Windows, provavelmente está no token (0x%1). Contacte a sua AR.</translation>
    </message>
    <message>
        <source>The key of Digital ID selected was not found in Windows Store (0x%1). Please contact your RA.</source>
        <translation>A chave do ID digital selecionado não foi encontrada no arquivo de certificados do Windows (0x%1). Contacte a sua AR.</translation>
    </message>
    <message>
        <source>Error signing the data. The size of signature is invalid (0x%1). Please contact your RA.</source>
        <translation>Erro ao assinar os dados. O tamanho da assinatura é inválido (0x%1). Contacte a sua AR.</translation>
    </message>
    <message>
        <source>Error signing the data. Crypto Api error (0x%1).</source>
        <translation>Erro ao assinar os dados. Erro da Crypto Api (0x%1).</translation>
    </message>
    <message>
        <source>It was not possible get the certificate value (0x%1).</source>
        <translation>Não foi possível obter o valor do certificado (0x%1).</translation>
    </message>
    <message>
        <source>The key of the Digital ID selected was not found on the token. Please start the renewal again.</source>
        <translation>A chave do ID digital selecionado não foi encontrada no token. Inicie a renovação de novo.</translation>
    </message>
    <message>
        <source>Unfortunately the Digital ID selected is on token. Please confirm if the Digital ID chosen is the correct.</source>
        <translation>Infelizmente, o ID digital selecionado está num token. Confirme se o ID digital escolhido é o correto.</translation>
    </message>
    <message>
        <source>The server sent no renewal term to sign. Please contact your RA.</source>
        <translation>O servidor não enviou nenhum termo de renovação para assinar. Contacte a sua AR.</translation>
    </message>
    <message>
        <source>Start issuing process?</source>
        <translation>Iniciar o processo de emissão?</translation>
    </message>
    <message>
        <source>The key or certificate is invalid.</source>
        <translation>A chave ou o certificado é inválido.</translation>
    </message>
    <message>
        <source>You did not select a token, you will have to start the whole process over again.</source>
        <translation>Não selecionou nenhum token; terá de recomeçar todo o processo.</translation>
    </message>
    <message>
        <source>Unable to contact token.</source>
        <translation>Não foi possível contactar o token.</translation>
    </message>
</context>
<context>
    <name>RootCertificateQuestion</name>
    <message>
        <source>Dialog</source>
        <translation>Caixa de diálogo</translation>
    </message>
    <message>
        <source>Add a trusted root certificate?</source>
        <translation>Adicionar um certificado de raiz fidedigno?</translation>
    </message>
    <message>
        <source>Thumbprint (SHA-1):</source>
        <translation>Impressão digital (SHA-1):</translation>
    </message>
    <message>
        <source>Name in the certificate (not checked):</source>
        <translation>Nome no certificado (não verificado):</translation>
    </message>
    <message>
        <source>Compare the thumbprint with the one your RA gives you: whether the certificate really comes from the CA it names cannot be checked here. Once it is added to your trusted root certificates, every certificate that this CA issues is trusted. Do you want to add this certificate?</source>
        <translation>Compare a impressão digital com a que a sua AR lhe indicar: não é possível verificar aqui se o certificado vem realmente da AC que nomeia. Depois de adicionado aos seus certificados de raiz fidedignos, todos os certificados emitidos por esta AC passam a ser fidedignos. Pretende adicionar este certificado?</translation>
    </message>
    <message>
        <source>Yes</source>
        <translation>Sim</translation>
    </message>
    <message>
        <source>No</source>
        <translation>Não</translation>
    </message>
</context>
<context>
    <name>SEHardware</name>
    <message>
        <source>Unable to contact token.</source>
        <translation>Não foi possível contactar o token.</translation>
    </message>
    <message>
        <source>Token isn&apos;t recognized.</source>
        <translation>O token não é reconhecido.</translation>
    </message>
    <message>
        <source>Token is initialized successfully.</source>
        <translation>O token foi inicializado com sucesso.</translation>
    </message>
    <message>
        <source>Connection with Corvane was successfully.</source>
        <translation>A ligação ao Corvane foi bem-sucedida.</translation>
    </message>
</context>
<context>
    <name>SESoftware</name>
    <message>
        <source>Generating key pair...</source>
        <translation>A gerar o par de chaves...</translation>
    </message>
    <message>
        <source>Your request is in an invalid state. If you have any questions please, contact your RA.</source>
        <translation>O seu pedido está num estado inválido. Se tiver dúvidas, contacte a sua AR.</translation>
    </message>
    <message>
        <source>Building P10...</source>
        <translation>A criar o pedido P10...</translation>
    </message>
    <message>
        <source>Get certificate...</source>
        <translation>A obter o certificado...</translation>
    </message>
</context>
<context>
    <name>SelectFolderST</name>
    <message>
        <source>Dialog</source>
        <translation>Diálogo</translation>
    </message>
    <message>
        <source>Select Folder</source>
        <translation>Selecionar pasta</translation>
    </message>
    <message>
        <source>Select folder to store your
pkcs12 file</source>
        <translation>Selecione a pasta onde guardar
o ficheiro pkcs12</translation>
    </message>
    <message>
        <source>P12 FIle Password</source>
        <translation>Palavra-passe do ficheiro P12</translation>
    </message>
    <message>
        <source>Re-enter P12 File Password</source>
        <translation>Introduza novamente a palavra-passe do ficheiro P12</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancelar</translation>
    </message>
    <message>
        <source>Select SoftToken Folder</source>
        <translation>Selecionar a pasta do ficheiro</translation>
    </message>
    <message>
        <source>Select folder to store your pkcs12 file</source>
        <translation>Selecione a pasta onde guardar o ficheiro pkcs12</translation>
    </message>
    <message>
        <source>You don&apos;t have permissions to write in path
&apos;%1&apos;</source>
        <translation>Não tem permissão para escrever no caminho
«%1»</translation>
    </message>
    <message>
        <source>The chosen folder already contains a file with the chosen name.</source>
        <translation>A pasta escolhida já contém um ficheiro com o nome escolhido.</translation>
    </message>
    <message>
        <source>Password not equal to confirmed Password.
</source>
        <translation>A palavra-passe não coincide com a confirmação.
</translation>
    </message>
    <message>
        <source>Password must have length between
%1 and %2 characters.
</source>
        <translation>A palavra-passe tem de ter entre
%1 e %2 caracteres.
</translation>
    </message>
</context>
<context>
    <name>SelfEnrollment</name>
    <message>
        <source>Dialog</source>
        <translation>Caixa de diálogo</translation>
    </message>
    <message>
        <source>Login</source>
        <translation>Início de sessão</translation>
    </message>
    <message>
        <source>Self enrollment</source>
        <translation>Autoinscrição</translation>
    </message>
    <message>
        <source>Order ID</source>
        <translation>ID do pedido</translation>
    </message>
    <message>
        <source>Password</source>
        <translation>Palavra-passe</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancelar</translation>
    </message>
    <message>
        <source>The Proxy configuration is active. To disable it go to the Preferences Menu.</source>
        <translation>A configuração de proxy está ativa. Para a desativar, vá ao menu Preferências.</translation>
    </message>
    <message>
        <source>Renewal</source>
        <translation>Renovação</translation>
    </message>
    <message>
        <source>Login...</source>
        <translation>A autenticar...</translation>
    </message>
    <message>
        <source>The text box is empty.</source>
        <translation>A caixa de texto está vazia.</translation>
    </message>
    <message>
        <source>The Request ID is too long.</source>
        <translation>O ID do pedido é demasiado longo.</translation>
    </message>
    <message>
        <source>The format of RequestID is invalid</source>
        <translation>O formato do ID do pedido é inválido</translation>
    </message>
    <message>
        <source>The password is empty.
</source>
        <translation>A palavra-passe está vazia.
</translation>
    </message>
    <message>
        <source>The password is too long.
</source>
        <translation>A palavra-passe é demasiado longa.
</translation>
    </message>
    <message>
        <source>Check the request id. Please try again.</source>
        <translation>Verifique o ID do pedido. Tente novamente.</translation>
    </message>
    <message>
        <source>The key or certificate is invalid.</source>
        <translation>A chave ou o certificado é inválido.</translation>
    </message>
</context>
<context>
    <name>ShowPersonalDataDialog</name>
    <message>
        <source>Dialog</source>
        <translation>Caixa de diálogo</translation>
    </message>
    <message>
        <source>Personal data  -  Confirmation</source>
        <translation>Dados pessoais  -  Confirmação</translation>
    </message>
    <message>
        <source>Please confirm personal information above.</source>
        <translation>Confirme os dados pessoais acima.</translation>
    </message>
    <message>
        <source>Confirm</source>
        <translation>Confirmar</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancelar</translation>
    </message>
    <message>
        <source>Sign</source>
        <translation>Assinar</translation>
    </message>
    <message>
        <source>Renewal Request</source>
        <translation>Pedido de renovação</translation>
    </message>
    <message>
        <source>If you agree with the request data above, click on Sign button to sign and confirm the operation.</source>
        <translation>Se concorda com os dados do pedido acima, clique no botão Assinar para assinar e confirmar a operação.</translation>
    </message>
    <message>
        <source>List name</source>
        <translation>Nome do campo</translation>
    </message>
    <message>
        <source>Value</source>
        <translation>Valor</translation>
    </message>
</context>
<context>
    <name>SignaturePolicy</name>
    <message>
        <source>The renewal signature needs the configuration value &quot;%1&quot;: the SHA-256 digest of the signature policy document as 64 hexadecimal digits.</source>
        <translation>A assinatura da renovação precisa do valor de configuração &quot;%1&quot;: o resumo SHA-256 do documento da política de assinatura, em 64 dígitos hexadecimais.</translation>
    </message>
    <message>
        <source>The renewal signature needs the configuration value &quot;%1&quot;: the URL of the signature policy document in printable ASCII without blanks.</source>
        <translation>A assinatura da renovação precisa do valor de configuração &quot;%1&quot;: o URL do documento da política de assinatura em ASCII imprimível, sem espaços.</translation>
    </message>
</context>
<context>
    <name>TokenFlow</name>
    <message>
        <source>Unable to contact token.</source>
        <translation>Não foi possível contactar o token.</translation>
    </message>
    <message>
        <source>Session failed.</source>
        <translation>A sessão falhou.</translation>
    </message>
</context>
<context>
    <name>TokenImportDialog</name>
    <message>
        <source>Failed to import the Certficate. Login error (0x%1).</source>
        <translation>Falha ao importar o certificado. Erro de início de sessão (0x%1).</translation>
    </message>
</context>
<context>
    <name>TokenInformation</name>
    <message>
        <source>Blank Token</source>
        <translation>Token em branco</translation>
    </message>
</context>
</TS>
