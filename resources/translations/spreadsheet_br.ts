<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="pt_BR">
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
        <source>Unknown error. Reply isn&apos;t recognized.</source>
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
        <source>Failed to export Digital ID. Cannot read from file (0x%1).</source>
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
</context>
<context>
    <name>KSU_Application</name>
    <message>
        <source>Error</source>
        <translation type="unfinished">Erro</translation>
    </message>
    <message>
        <source>What do you want to do? &lt;br&gt;</source>
        <translation>O que você deseja fazer? &lt;br&gt;</translation>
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
        <translation>Rótulo de texto</translation>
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
        <translation>Falha ao carregar o software. Componente PKCS11 ausente (0x%1).</translation>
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
        <translation>Falha ao carregar o software. Componente Java Card ausente (0x%1).</translation>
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
        <translation>Status</translation>
    </message>
    <message>
        <source>Type</source>
        <translation>Tipo</translation>
    </message>
    <message>
        <source>Label</source>
        <translation>Rótulo</translation>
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
        <translation>Conectando ao Corvane...</translation>
    </message>
    <message>
        <source>Verifying if a key pair is in your token...</source>
        <translation>Verificando se há um par de chaves no seu token...</translation>
    </message>
    <message>
        <source>Syncronize attribute certificates...</source>
        <translation>Sincronizando certificados de atributo...</translation>
    </message>
    <message>
        <source>Defining passphrase...</source>
        <translation>Definindo a frase secreta...</translation>
    </message>
    <message>
        <source>Building certificate in Personal Store</source>
        <translation>Criando o certificado no repositório Pessoal</translation>
    </message>
    <message>
        <source>Exporting Digital ID to a p12 file.</source>
        <translation>Exportando o ID digital para um arquivo p12.</translation>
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
        <translation>Gerenciar PIN/PUK</translation>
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
        <translation>Excluir ID digital</translation>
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
        <translation>Sobre</translation>
    </message>
    <message>
        <source>About Tarnwick</source>
        <translation>Sobre o Tarnwick</translation>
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
        <translation>Excluir objeto</translation>
    </message>
    <message>
        <source>Edit Label</source>
        <translation>Editar rótulo</translation>
    </message>
    <message>
        <source>Show Details</source>
        <translation>Ver detalhes</translation>
    </message>
    <message>
        <source>Save Object</source>
        <translation>Salvar objeto</translation>
    </message>
    <message>
        <source>Register in Windows</source>
        <translation>Registrar no Windows</translation>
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
        <translation>lendo...</translation>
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
        <translation>Outro aplicativo atualizou o token &apos;%1&apos;.</translation>
    </message>
    <message>
        <source>updating...</source>
        <translation>atualizando...</translation>
    </message>
    <message>
        <source>A token is inserted to the reader &apos;%1&apos;.</source>
        <translation>Um token foi inserido no leitor &apos;%1&apos;.</translation>
    </message>
    <message>
        <source>Token &apos;%1&apos; is removed.</source>
        <translation>O token &apos;%1&apos; foi removido.</translation>
    </message>
    <message>
        <source>Reader &apos;%1&apos; is inserted.</source>
        <translation>O leitor &apos;%1&apos; foi conectado.</translation>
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
</context>
<context>
    <name>NetworkManager</name>
    <message>
        <source>The signature does not match with the certificate you are trying to renew. Please, contact your RA to more informations.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>QCertificate</name>
    <message>
        <source>Undefined</source>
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
        <translation>Login</translation>
    </message>
    <message>
        <source>Login to &apos;&apos;</source>
        <translation>Entrar em &apos;&apos;</translation>
    </message>
    <message>
        <source>Enter PIN</source>
        <translation>Digite o PIN</translation>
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
        <translation>Esta é a última tentativa. Digite o PIN correto; caso contrário, o token será bloqueado.</translation>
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
        <translation>O PIN já foi digitado incorretamente.
ATENÇÃO: resta apenas 1 tentativa!</translation>
    </message>
    <message>
        <source>The PIN has previously been entered incorrectly.
WARNING: You have only %1 attempts left!</source>
        <translation>O PIN já foi digitado incorretamente.
ATENÇÃO: restam apenas %1 tentativas!</translation>
    </message>
    <message>
        <source>PIN length less than
minimum (%1 bytes).
</source>
        <translation>Comprimento do PIN menor que o
mínimo (%1 bytes).
</translation>
    </message>
    <message>
        <source>PIN length more than
maximum (%1 bytes).
</source>
        <translation>Comprimento do PIN maior que o
máximo (%1 bytes).
</translation>
    </message>
    <message>
        <source>Login failed. PIN Incorrect (0x%1).</source>
        <translation>Falha no login. PIN incorreto (0x%1).</translation>
    </message>
    <message>
        <source>Login failed. The token is locked (0x%1).</source>
        <translation>Falha no login. O token está bloqueado (0x%1).</translation>
    </message>
    <message>
        <source>Login failed. The saved state of the token is invalid (0x%1).</source>
        <translation>Falha no login. O estado salvo do token é inválido (0x%1).</translation>
    </message>
    <message>
        <source>The token has a transport PIN, which needs to be changed first (0x%1).</source>
        <translation>O token tem um PIN de transporte, que precisa ser alterado primeiro (0x%1).</translation>
    </message>
    <message>
        <source>Please remove the token and insert it again (0x%1).</source>
        <translation>Remova o token e insira-o novamente (0x%1).</translation>
    </message>
    <message>
        <source>Login failed (0x%1).</source>
        <translation>Falha no login (0x%1).</translation>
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
        <translation>Salvar em arquivo</translation>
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
        <translation>Salvar detalhes do erro</translation>
    </message>
    <message>
        <source>Failed to save error. Cannot access file (0x%1).</source>
        <translation>Falha ao salvar o erro. Não é possível acessar o arquivo (0x%1).</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>Missing PKCS11 component (0x%1).</source>
        <translation>Componente PKCS11 ausente (0x%1).</translation>
    </message>
    <message>
        <source>PKCS11 Library: %1.</source>
        <translation>Biblioteca PKCS11: %1.</translation>
    </message>
    <message>
        <source>Missing Java Card component (0x%1).</source>
        <translation>Componente Java Card ausente (0x%1).</translation>
    </message>
    <message>
        <source>Java Card Library: %1.</source>
        <translation>Biblioteca Java Card: %1.</translation>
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
        <translation>É uma pasta, não um arquivo.</translation>
    </message>
    <message>
        <source>The file is empty.</source>
        <translation>O arquivo está vazio.</translation>
    </message>
    <message>
        <source>The file is not a text file.</source>
        <translation>O arquivo não é um arquivo de texto.</translation>
    </message>
    <message>
        <source>The file holds no settings.</source>
        <translation>O arquivo não contém configurações.</translation>
    </message>
    <message>
        <source>Unable to start the software, cannot read the configuration file (0x%1).
%2</source>
        <translation>Não foi possível iniciar o software, não é possível ler o arquivo de configuração (0x%1).
%2</translation>
    </message>
    <message>
        <source>Unable to start the software, invalid configuration file (0x%1).
%2</source>
        <translation>Não foi possível iniciar o software, arquivo de configuração inválido (0x%1).
%2</translation>
    </message>
    <message>
        <source>The machine registry hive %1 does not exist.</source>
        <translation>A hive do registro da máquina %1 não existe.</translation>
    </message>
    <message>
        <source>The machine registry hive %1 cannot be read.</source>
        <translation>Não é possível ler a hive do registro da máquina %1.</translation>
    </message>
    <message>
        <source>The machine registry hive %1 names no installation folder: the value &quot;%2&quot; of HKEY_LOCAL_MACHINE\%3 is missing, empty or unreadable.</source>
        <translation>A hive do registro da máquina %1 não indica nenhuma pasta de instalação: o valor &quot;%2&quot; de HKEY_LOCAL_MACHINE\%3 está ausente, vazio ou ilegível.</translation>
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
</context>
<context>
    <name>QPKCSManager</name>
    <message>
        <source>Unknown Token</source>
        <translation>Token desconhecido</translation>
    </message>
    <message>
        <source>User</source>
        <translation type="unfinished"></translation>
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
        <translation>O ATR deste cartão não está registrado corretamente para uso em aplicativos Microsoft CryptoAPI. Informe este ATR e o tipo de cartão para %1. Você pode copiar o ATR para a área de transferência, para usá-lo em mensagens de e-mail, clicando em &quot;Copiar para a área de transferência&quot;.</translation>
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
