<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ar">
<context>
    <name>ACNetworkManager</name>
    <message>
        <source>Error in server while processing your request. Please confirm the data</source>
        <translation>خطأ في الخادم أثناء معالجة طلبك. يُرجى التحقق من البيانات</translation>
    </message>
    <message>
        <source>RequestID not found</source>
        <translation>لم يُعثر على معرّف الطلب</translation>
    </message>
    <message>
        <source>Password is wrong</source>
        <translation>كلمة المرور خاطئة</translation>
    </message>
    <message>
        <source>Attribute Certificate&apos;s serial number not found</source>
        <translation>لم يُعثر على الرقم التسلسلي لشهادة السمات</translation>
    </message>
    <message>
        <source>Issuer is incorrect</source>
        <translation>جهة الإصدار غير صحيحة</translation>
    </message>
    <message>
        <source>The serial number doesn&apos;t match with the Issuer</source>
        <translation>الرقم التسلسلي لا يطابق جهة الإصدار</translation>
    </message>
    <message>
        <source>Revocation reason invalid</source>
        <translation>سبب الإلغاء غير صالح</translation>
    </message>
    <message>
        <source>%1.
Error code %2</source>
        <translation>%1.
رمز الخطأ %2</translation>
    </message>
    <message>
        <source>Unknown error.
Error code %2</source>
        <translation>خطأ غير معروف.
رمز الخطأ %2</translation>
    </message>
    <message>
        <source>No Attribute Certificates to synchronize.</source>
        <translation>لا توجد شهادات سمات للمزامنة.</translation>
    </message>
</context>
<context>
    <name>CertificatePassword</name>
    <message>
        <source>Dialog</source>
        <translation>مربع حوار</translation>
    </message>
    <message>
        <source>Certificate password</source>
        <translation>كلمة مرور الشهادة</translation>
    </message>
    <message>
        <source>Insert password</source>
        <translation>أدخل كلمة المرور</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>موافق</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>إلغاء</translation>
    </message>
</context>
<context>
    <name>ConfigureProxyDialog</name>
    <message>
        <source>Configure Proxy</source>
        <translation>تكوين الوكيل</translation>
    </message>
    <message>
        <source>Protocol</source>
        <translation>البروتوكول</translation>
    </message>
    <message>
        <source>Host Name</source>
        <translation>اسم المضيف</translation>
    </message>
    <message>
        <source>Port</source>
        <translation>المنفذ</translation>
    </message>
    <message>
        <source>Username</source>
        <translation>اسم المستخدم</translation>
    </message>
    <message>
        <source>Password</source>
        <translation>كلمة المرور</translation>
    </message>
    <message>
        <source>Enable authentication options</source>
        <translation>تفعيل خيارات المصادقة</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>حفظ</translation>
    </message>
    <message>
        <source>Test</source>
        <translation>اختبار</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>إلغاء</translation>
    </message>
    <message>
        <source>Please contact the system administrator of your company for more information on which information to use.</source>
        <translation>يرجى الاتصال بمسؤول النظام في شركتك لمعرفة المزيد عن المعلومات التي يجب استخدامها.</translation>
    </message>
    <message>
        <source>No Proxy</source>
        <translation>بدون وكيل</translation>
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
        <translation>HTTP مع التخزين المؤقت</translation>
    </message>
    <message>
        <source>FTP caching</source>
        <translation>FTP مع التخزين المؤقت</translation>
    </message>
    <message>
        <source>The value of the &apos;Host Name&apos; can not be empty.
</source>
        <translation>لا يمكن أن تكون قيمة &apos;اسم المضيف&apos; فارغة.
</translation>
    </message>
    <message>
        <source>The value of the &apos;Port&apos; can not be empty.
</source>
        <translation>لا يمكن أن تكون قيمة &apos;المنفذ&apos; فارغة.
</translation>
    </message>
    <message>
        <source>The value of the &apos;Username&apos; can not be empty.
</source>
        <translation>لا يمكن أن تكون قيمة &apos;اسم المستخدم&apos; فارغة.
</translation>
    </message>
    <message>
        <source>The value of the &apos;Password&apos; can not be empty.
</source>
        <translation>لا يمكن أن تكون قيمة &apos;كلمة المرور&apos; فارغة.
</translation>
    </message>
    <message>
        <source>The proxy settings could not be saved.</source>
        <translation>تعذر حفظ إعدادات الوكيل.</translation>
    </message>
    <message>
        <source>Testing the connection...</source>
        <translation>جارٍ اختبار الاتصال...</translation>
    </message>
    <message>
        <source>The connection was established successfully.</source>
        <translation>تم إنشاء الاتصال بنجاح.</translation>
    </message>
    <message>
        <source>Error establishing the connection. Error = %1.</source>
        <translation>خطأ في إنشاء الاتصال. الخطأ = %1.</translation>
    </message>
    <message>
        <source>The value of the &apos;Port&apos; must be a number from 1 to %1.
</source>
        <translation>يجب أن تكون قيمة &apos;المنفذ&apos; رقمًا من 1 إلى %1.
</translation>
    </message>
    <message>
        <source>There is not enough space on the disk.</source>
        <translation>لا توجد مساحة كافية على القرص.</translation>
    </message>
</context>
<context>
    <name>DigitalIdFileOffer</name>
    <message>
        <source>Would you like to save your certificate on a P12 File?</source>
        <translation>هل تريد حفظ شهادتك في ملف P12؟</translation>
    </message>
    <message>
        <source>Your digital ID cannot be saved as a P12 file (0x%1).</source>
        <translation>لا يمكن حفظ معرّفك الرقمي كملف P12 ‏(0x%1).</translation>
    </message>
    <message>
        <source>Exporting Digital ID to a p12 file.</source>
        <translation>جارٍ تصدير المعرّف الرقمي إلى ملف p12.</translation>
    </message>
</context>
<context>
    <name>Features</name>
    <message>
        <source>A CA certificate in the chain of your certificate has expired (0x%1). Nothing was stored. Please contact your RA.</source>
        <translation>انتهت صلاحية شهادة سلطة تصديق في سلسلة شهادتك ‏(0x%1). لم يُحفظ أي شيء. يُرجى الاتصال بسلطة التسجيل.</translation>
    </message>
    <message>
        <source>The certificate the server issued for your key pair is never valid: its validity ends before it starts. Nothing was stored. Please contact your RA.</source>
        <translation>الشهادة التي أصدرها الخادم لزوج مفاتيحك غير صالحة في أي وقت: تنتهي صلاحيتها قبل أن تبدأ. لم يُحفظ أي شيء. يُرجى الاتصال بسلطة التسجيل.</translation>
    </message>
    <message>
        <source>The certificate the server issued for your key pair starts on %1, after a CA certificate of its chain has ended (0x%2). Nothing was stored. Please contact your RA.</source>
        <translation>تبدأ صلاحية الشهادة التي أصدرها الخادم لزوج مفاتيحك في %1، بعد انتهاء صلاحية شهادة سلطة تصديق في سلسلتها ‏(0x%2). لم يُحفظ أي شيء. يُرجى الاتصال بسلطة التسجيل.</translation>
    </message>
    <message>
        <source>A CA certificate in the chain of your certificate is not valid yet (0x%1). Nothing was stored. Please contact your RA.</source>
        <translation>شهادة سلطة تصديق في سلسلة شهادتك ليست صالحة بعد ‏(0x%1). لم يُحفظ أي شيء. يُرجى الاتصال بسلطة التسجيل.</translation>
    </message>
    <message>
        <source>The CA certificate &apos;%1&apos; in the chain of your certificate is not valid yet: it starts on %2 (0x%3). Nothing was stored. Please contact your RA.</source>
        <translation>شهادة سلطة التصديق &apos;%1&apos; في سلسلة شهادتك ليست صالحة بعد: تبدأ صلاحيتها في %2 ‏(0x%3). لم يُحفظ أي شيء. يُرجى الاتصال بسلطة التسجيل.</translation>
    </message>
    <message>
        <source>The server sent more CA certificates than can be checked: the search for the chain of your certificate stops after as much work as %1 signature checks with a P-256 key, each check counted by what its key costs. Nothing was stored. Please contact your RA.</source>
        <translation>أرسل الخادم شهادات سلطة تصديق أكثر مما يمكن فحصه: يتوقف البحث عن سلسلة شهادتك بعد عمل يعادل %1 من عمليات فحص التوقيع بمفتاح P-256، ويُحتسب كل فحص بحسب كلفة مفتاحه. لم يُحفظ أي شيء. يُرجى الاتصال بسلطة التسجيل.</translation>
    </message>
    <message>
        <source>Your certificate was imported successfully. It is valid from %1.</source>
        <translation>استُوردت شهادتك بنجاح. وهي صالحة اعتباراً من %1.</translation>
    </message>
    <message>
        <source>Your certificate chain was imported successfully. Your certificate is valid from %1.</source>
        <translation>استُوردت سلسلة شهاداتك بنجاح. شهادتك صالحة اعتباراً من %1.</translation>
    </message>
    <message>
        <source>The process finished successfully. Your certificate is in your personal store. It is valid from %1.</source>
        <translation>انتهت العملية بنجاح. شهادتك موجودة في مخزنك الشخصي، وهي صالحة اعتباراً من %1.</translation>
    </message>
    <message>
        <source>The server sent no certificate for your key pair. Nothing was stored. Please contact your RA.</source>
        <translation>لم يُرسل الخادم أي شهادة لزوج مفاتيحك. لم يُحفظ أي شيء. يُرجى الاتصال بسلطة التسجيل.</translation>
    </message>
    <message>
        <source>The token&apos;s information cannot be read (0x%1). Please contact your RA.</source>
        <translation>تعذّرت قراءة معلومات الرمز المميز ‏(0x%1). يُرجى الاتصال بسلطة التسجيل.</translation>
    </message>
    <message>
        <source>The token was removed before the process ended. Please insert it and start again.</source>
        <translation>أُزيل الرمز المميز قبل انتهاء العملية. يُرجى إدخاله والبدء من جديد.</translation>
    </message>
    <message>
        <source>The CA certificates the server sent do not make up the chain of your certificate (0x%1). Nothing was stored. Please contact your RA.</source>
        <translation>شهادات سلطة التصديق التي أرسلها الخادم لا تُكوِّن سلسلة شهادتك ‏(0x%1). لم يُحفظ أي شيء. يُرجى الاتصال بسلطة التسجيل.</translation>
    </message>
    <message>
        <source>The certificate the server issued for your key pair is a CA certificate, not one for you. Nothing was stored. Please contact your RA.</source>
        <translation>الشهادة التي أصدرها الخادم لزوج مفاتيحك هي شهادة سلطة تصديق، وليست شهادة لك. لم يُحفظ أي شيء. يُرجى الاتصال بسلطة التسجيل.</translation>
    </message>
    <message>
        <source>The certificate the server issued for your key pair has already expired. Nothing was stored. Please contact your RA.</source>
        <translation>انتهت صلاحية الشهادة التي أصدرها الخادم لزوج مفاتيحك. لم يُحفظ أي شيء. يُرجى الاتصال بسلطة التسجيل.</translation>
    </message>
    <message>
        <source>The server sent more than one certificate for your key pair. Nothing was stored. Please contact your RA.</source>
        <translation>أرسل الخادم أكثر من شهادة واحدة لزوج مفاتيحك. لم يُحفظ أي شيء. يُرجى الاتصال بسلطة التسجيل.</translation>
    </message>
    <message>
        <source>The Root certificate was not added to your Root store.</source>
        <translation>لم تُضَف شهادة الجذر إلى مخزن الجذر لديك.</translation>
    </message>
    <message>
        <source>Session failed.</source>
        <translation>فشلت الجلسة.</translation>
    </message>
    <message>
        <source>Failed to import the Digital ID. Cannot read from file (0x%1).</source>
        <translation>تعذّر استيراد المعرّف الرقمي. لا يمكن القراءة من الملف (0x%1).</translation>
    </message>
    <message>
        <source>Failed to import the Digital ID. Digital ID or Certificate already exist (0x%1).</source>
        <translation>تعذّر استيراد المعرّف الرقمي. المعرّف الرقمي أو الشهادة موجودان مسبقًا (0x%1).</translation>
    </message>
    <message>
        <source>Failed to import the Digital ID. The format of the Digital ID file is invalid (0x%1).</source>
        <translation>تعذّر استيراد المعرّف الرقمي. تنسيق ملف المعرّف الرقمي غير صالح (0x%1).</translation>
    </message>
    <message>
        <source>Failed to import the Digital ID. The Digital ID file needs a different password (0x%1).</source>
        <translation>تعذّر استيراد المعرّف الرقمي. يتطلب ملف المعرّف الرقمي كلمة مرور مختلفة (0x%1).</translation>
    </message>
    <message>
        <source>Failed to import the Digital ID. Token out of memory (0x%1).</source>
        <translation>تعذّر استيراد المعرّف الرقمي. نفدت ذاكرة الرمز المميز (0x%1).</translation>
    </message>
    <message>
        <source>Failed to import the Digital ID. Private Key already exist (0x%1).</source>
        <translation>تعذّر استيراد المعرّف الرقمي. المفتاح الخاص موجود مسبقًا (0x%1).</translation>
    </message>
    <message>
        <source>Failed to import the Digital ID. Private Key already exist, the Digital ID has not been imported (0x%1).</source>
        <translation>تعذّر استيراد المعرّف الرقمي. المفتاح الخاص موجود مسبقًا، ولم يُستورد المعرّف الرقمي (0x%1).</translation>
    </message>
    <message>
        <source>Failed to import the Digital ID. Key size is smaller than 768 bits (0x%1).</source>
        <translation>تعذّر استيراد المعرّف الرقمي. حجم المفتاح أصغر من 768 بت (0x%1).</translation>
    </message>
    <message>
        <source>Failed to import the Digital ID. Key size is larger than 2048 bits (0x%1).</source>
        <translation>تعذّر استيراد المعرّف الرقمي. حجم المفتاح أكبر من 2048 بت (0x%1).</translation>
    </message>
    <message>
        <source>Failed to import the Digital ID (0x%1).</source>
        <translation>تعذّر استيراد المعرّف الرقمي (0x%1).</translation>
    </message>
    <message>
        <source>Cannot read from file (0x%1).</source>
        <translation>لا يمكن القراءة من الملف (0x%1).</translation>
    </message>
    <message>
        <source>Certificate already exist (0x%1).</source>
        <translation>الشهادة موجودة مسبقًا (0x%1).</translation>
    </message>
    <message>
        <source>The format of the Certificate file is invalid (0x%1).</source>
        <translation>تنسيق ملف الشهادة غير صالح (0x%1).</translation>
    </message>
    <message>
        <source>Token out of memory (0x%1).</source>
        <translation>نفدت ذاكرة الرمز المميز (0x%1).</translation>
    </message>
    <message>
        <source>(0x%1).</source>
        <translation>(0x%1).</translation>
    </message>
    <message>
        <source>Failed to import the Attribute Certificate. </source>
        <translation>تعذّر استيراد شهادة السمات. </translation>
    </message>
    <message>
        <source>Failed to import the Certificate. </source>
        <translation>تعذّر استيراد الشهادة. </translation>
    </message>
    <message>
        <source>the file cannot be read</source>
        <translation>تعذّرت قراءة الملف</translation>
    </message>
    <message>
        <source>the file holds no certificate</source>
        <translation>لا يحتوي الملف على أي شهادة</translation>
    </message>
    <message>
        <source>the certificate is already on the token</source>
        <translation>الشهادة موجودة على الرمز المميز مسبقًا</translation>
    </message>
    <message>
        <source>the token is out of memory</source>
        <translation>نفدت ذاكرة الرمز المميز</translation>
    </message>
    <message>
        <source>the token refused the certificate</source>
        <translation>رفض الرمز المميز الشهادة</translation>
    </message>
    <message>
        <source>The PUK has previously been entered incorrectly.
WARNING: You have only 1 attempt left!</source>
        <translation>سبق إدخال رمز PUK بشكل غير صحيح.
تحذير: لم تبقَ لك سوى محاولة واحدة!</translation>
    </message>
    <message>
        <source>The PUK has previously been entered incorrectly.
WARNING: Repeated login failures may lock the token!</source>
        <translation>سبق إدخال رمز PUK بشكل غير صحيح.
تحذير: قد يؤدي تكرار محاولات الدخول الفاشلة إلى قفل الرمز المميز!</translation>
    </message>
    <message>
        <source>Now importing CA certificates from
%1.</source>
        <translation>جارٍ الآن استيراد شهادات جهات التصديق من
%1.</translation>
    </message>
    <message>
        <source>no session could be opened on the token</source>
        <translation>تعذّر فتح جلسة على الرمز المميز</translation>
    </message>
    <message>
        <source>the token refused the log-in with the new PIN</source>
        <translation>رفض الرمز المميز تسجيل الدخول باستخدام رمز PIN الجديد</translation>
    </message>
    <message>
        <source>Failed to imported the Certificate. The format of the Certificate file is invalid (0x%1).</source>
        <translation>تعذّر استيراد الشهادة. تنسيق ملف الشهادة غير صالح (0x%1).</translation>
    </message>
    <message>
        <source>Failed to import one or more certificate files:

%1</source>
        <translation>تعذّر استيراد ملف شهادة واحد أو أكثر:

%1</translation>
    </message>
    <message>
        <source>Failed to wipe the token. Puk incorrect (0x%1).</source>
        <translation>تعذّر مسح الرمز المميز. رمز PUK غير صحيح (0x%1).</translation>
    </message>
    <message>
        <source>Failed to initialize the token. Pin incorrect (0x%1).</source>
        <translation>تعذّرت تهيئة الرمز المميز. رمز PIN غير صحيح (0x%1).</translation>
    </message>
    <message>
        <source>Failed to wipe the token. Puk invalid (0x%1).</source>
        <translation>تعذّر مسح الرمز المميز. رمز PUK غير صالح (0x%1).</translation>
    </message>
    <message>
        <source>Failed to initialize the token. Pin invalid (0x%1).</source>
        <translation>تعذّرت تهيئة الرمز المميز. رمز PIN غير صالح (0x%1).</translation>
    </message>
    <message>
        <source>Failed to wipe the token. Pin blocked (0x%1).</source>
        <translation>تعذّر مسح الرمز المميز. رمز PIN مقفل (0x%1).</translation>
    </message>
    <message>
        <source>Failed to initialize the token. Pin blocked (0x%1).</source>
        <translation>تعذّرت تهيئة الرمز المميز. رمز PIN مقفل (0x%1).</translation>
    </message>
    <message>
        <source>Failed to wipe the token. Device error (0x%1).</source>
        <translation>تعذّر مسح الرمز المميز. خطأ في الجهاز (0x%1).</translation>
    </message>
    <message>
        <source>Failed to initialize the token. Device error (0x%1).</source>
        <translation>تعذّرت تهيئة الرمز المميز. خطأ في الجهاز (0x%1).</translation>
    </message>
    <message>
        <source>Failed to delete object (0x%1).</source>
        <translation>تعذّر حذف الكائن (0x%1).</translation>
    </message>
    <message>
        <source>Object deleted successfully.</source>
        <translation>تم حذف الكائن بنجاح.</translation>
    </message>
    <message>
        <source>Unable to save object. Cannot read object contents (0x%1).</source>
        <translation>تعذّر حفظ الكائن. لا يمكن قراءة محتوى الكائن (0x%1).</translation>
    </message>
    <message>
        <source>Unable to save object. Cannot access file (0x%1).</source>
        <translation>تعذر حفظ الكائن. لا يمكن الوصول إلى الملف (0x%1).</translation>
    </message>
    <message>
        <source>Failed to save the Certificate. The format of the Certificate file is invalid (0x%1).</source>
        <translation>تعذّر حفظ الشهادة. تنسيق ملف الشهادة غير صالح (0x%1).</translation>
    </message>
    <message>
        <source>Object is saved successfully.</source>
        <translation>تم حفظ الكائن بنجاح.</translation>
    </message>
    <message>
        <source>Failed to save the Attribute Certificate. The format of the Attribute Certificate file is invalid (0x%1).</source>
        <translation>تعذّر حفظ شهادة السمات. تنسيق ملف شهادة السمات غير صالح (0x%1).</translation>
    </message>
    <message>
        <source>Failed to save (0x%1).</source>
        <translation>فشل الحفظ (0x%1).</translation>
    </message>
    <message>
        <source>The token contents have been dumped successfully.</source>
        <translation>تم تفريغ محتويات الرمز المميز بنجاح.</translation>
    </message>
    <message>
        <source>The token was not recycled because the javacard version is minor than 6 (0x%1).</source>
        <translation>لم تتم إعادة تدوير الرمز المميز لأن إصدار Java Card أقل من 6 (0x%1).</translation>
    </message>
    <message>
        <source>The token was not recycled (0x%1).</source>
        <translation>لم تتم إعادة تدوير الرمز المميز (0x%1).</translation>
    </message>
    <message>
        <source>The token was recycled successfully.</source>
        <translation>تمت إعادة تدوير الرمز المميز بنجاح.</translation>
    </message>
    <message>
        <source>Failed to delete the Digital ID from the token (0x%1).</source>
        <translation>تعذّر حذف المعرّف الرقمي من الرمز المميز (0x%1).</translation>
    </message>
    <message>
        <source>The Digital ID was deleted successfully from the token.</source>
        <translation>تم حذف المعرّف الرقمي من الرمز المميز بنجاح.</translation>
    </message>
    <message>
        <source>Digital ID &apos;%1&apos; was exported successfully.</source>
        <translation>تم تصدير المعرّف الرقمي &apos;%1&apos; بنجاح.</translation>
    </message>
    <message>
        <source>Failed to export Digital ID. The format of the Digital ID is invalid (0x%1).</source>
        <translation>تعذّر تصدير المعرّف الرقمي. تنسيق المعرّف الرقمي غير صالح (0x%1).</translation>
    </message>
    <message>
        <source>Failed to export Digital ID. Password is wrong (0x%1).</source>
        <translation>تعذّر تصدير المعرّف الرقمي. كلمة المرور خاطئة (0x%1).</translation>
    </message>
    <message>
        <source>Failed to export Digital ID. Occured an error on openssl (0x%1).</source>
        <translation>تعذّر تصدير المعرّف الرقمي. حدث خطأ في OpenSSL (0x%1).</translation>
    </message>
    <message>
        <source>Failed to export Digital ID (0x%1).</source>
        <translation>تعذّر تصدير المعرّف الرقمي (0x%1).</translation>
    </message>
    <message>
        <source>The Digital ID was transferred successfully.</source>
        <translation>تم نقل المعرّف الرقمي بنجاح.</translation>
    </message>
    <message>
        <source>Failed to transfer the Digital ID. Token out of memory (0x%1).</source>
        <translation>تعذّر نقل المعرّف الرقمي. نفدت ذاكرة الرمز المميز (0x%1).</translation>
    </message>
    <message>
        <source>Failed to transfer the Digital ID. The private key belonging to the Digital ID is non-exportable (0x%1).</source>
        <translation>تعذّر نقل المعرّف الرقمي. المفتاح الخاص التابع للمعرّف الرقمي غير قابل للتصدير (0x%1).</translation>
    </message>
    <message>
        <source>Failed to transfer the Digital ID. There is no private key for this certificate (0x%1).</source>
        <translation>تعذّر نقل المعرّف الرقمي. لا يوجد مفتاح خاص لهذه الشهادة (0x%1).</translation>
    </message>
    <message>
        <source>Failed to transfer the Digital ID (0x%1).</source>
        <translation>تعذّر نقل المعرّف الرقمي (0x%1).</translation>
    </message>
    <message>
        <source>Unable to contact token.</source>
        <translation>تعذّر الاتصال بالرمز المميز.</translation>
    </message>
    <message>
        <source>Your key pair is in token, but is not possible get certificate. If you have any questions please, contact your RA.</source>
        <translation>زوج المفاتيح موجود في الرمز المميز، لكن لا يمكن الحصول على الشهادة. إن كانت لديك أي أسئلة، يُرجى الاتصال بسلطة التسجيل.</translation>
    </message>
    <message>
        <source>Get Certificate Chain...</source>
        <translation>جارٍ الحصول على سلسلة الشهادات...</translation>
    </message>
    <message>
        <source>You should have a key pair compatible in token. If you have any questions please, contact your RA.</source>
        <translation>يجب أن يكون في الرمز المميز زوج مفاتيح متوافق. إن كانت لديك أي أسئلة، يُرجى الاتصال بسلطة التسجيل.</translation>
    </message>
    <message>
        <source>Generating key pair...</source>
        <translation>جارٍ إنشاء زوج المفاتيح...</translation>
    </message>
    <message>
        <source>The key pair has not been generated. Error: (0x%1)</source>
        <translation>لم يُنشأ زوج المفاتيح. الخطأ: (0x%1)</translation>
    </message>
    <message>
        <source>A value of the key pair can not be read (0x%1). Please contact your RA.</source>
        <translation>تعذّرت قراءة قيمة من زوج المفاتيح (0x%1). يُرجى الاتصال بسلطة التسجيل.</translation>
    </message>
    <message>
        <source>Key pair generated with success!</source>
        <translation>أُنشئ زوج المفاتيح بنجاح!</translation>
    </message>
    <message>
        <source>Your request is not yet available to continue the process. If you have any questions please, contact your RA.</source>
        <translation>طلبك غير متاح بعد لمتابعة العملية. إن كانت لديك أي أسئلة، يُرجى الاتصال بسلطة التسجيل.</translation>
    </message>
    <message>
        <source>Cannot read contents of the &apos;modulus&apos; object (0x%1). Please contact your RA.</source>
        <translation>تعذّرت قراءة محتوى الكائن &apos;modulus&apos; ‏(0x%1). يُرجى الاتصال بسلطة التسجيل.</translation>
    </message>
    <message>
        <source>Cannot read contents of the &apos;exponent&apos; object (0x%1). Please contact your RA.</source>
        <translation>تعذّرت قراءة محتوى الكائن &apos;exponent&apos; ‏(0x%1). يُرجى الاتصال بسلطة التسجيل.</translation>
    </message>
    <message>
        <source>The certificate request cannot be built (%1). Please contact your RA.</source>
        <translation>تعذّر بناء طلب الشهادة (%1). يُرجى الاتصال بسلطة التسجيل.</translation>
    </message>
    <message>
        <source>Failed! Session not open.</source>
        <translation>فشل! الجلسة غير مفتوحة.</translation>
    </message>
    <message>
        <source>An error occured while signing P10. Please contact your RA (0x%1).</source>
        <translation>حدث خطأ أثناء توقيع طلب P10. يُرجى الاتصال بسلطة التسجيل (0x%1).</translation>
    </message>
    <message>
        <source>Failed to imported the Certficate. Login error... (0x%1).</source>
        <translation>فشل استيراد الشهادة. خطأ في تسجيل الدخول... (0x%1).</translation>
    </message>
    <message>
        <source>Failed to open your certificate (0x%1). Please contact your RA.</source>
        <translation>تعذّر فتح شهادتك (0x%1). يُرجى الاتصال بسلطة التسجيل.</translation>
    </message>
    <message>
        <source>Importing CA Certificates...</source>
        <translation>جارٍ استيراد شهادات المرجع المصدّق...</translation>
    </message>
    <message>
        <source>Your certificate was imported sucessfully</source>
        <translation>استُوردت شهادتك بنجاح</translation>
    </message>
    <message>
        <source>Your certificate is on token</source>
        <translation>شهادتك موجودة في الرمز المميز</translation>
    </message>
    <message>
        <source>Failed to import your certificate. Token out of memory (0x%1).</source>
        <translation>فشل استيراد شهادتك. نفدت ذاكرة الرمز المميز (0x%1).</translation>
    </message>
    <message>
        <source>Failed to import your certificate. The format of the Certificate file is invalid (0x%1).</source>
        <translation>فشل استيراد شهادتك. تنسيق ملف الشهادة غير صالح (0x%1).</translation>
    </message>
    <message>
        <source>Failed to import your certificate. Cannot read from file (0x%1).</source>
        <translation>فشل استيراد شهادتك. تعذّرت القراءة من الملف (0x%1).</translation>
    </message>
    <message>
        <source>Failed to import your certificate (0x%1).</source>
        <translation>فشل استيراد شهادتك (0x%1).</translation>
    </message>
    <message>
        <source>Cannot write object contents (0x%1). Please contact your RA.</source>
        <translation>تعذّرت كتابة محتوى الكائن (0x%1). يرجى الاتصال بسلطة التسجيل (RA).</translation>
    </message>
    <message>
        <source>the public key</source>
        <translation>المفتاح العام</translation>
    </message>
    <message>
        <source>the private key</source>
        <translation>المفتاح الخاص</translation>
    </message>
    <message>
        <source>a certificate of your key pair</source>
        <translation>شهادة من شهادات زوج مفاتيحك</translation>
    </message>
    <message>
        <source>the certificate &apos;%1&apos;</source>
        <translation>الشهادة &apos;%1&apos;</translation>
    </message>
    <message>
        <source>Your new certificate could not be paired with its key pair on the token (0x%1).</source>
        <translation>تعذّر ربط شهادتك الجديدة بزوج مفاتيحها على الرمز المميز ‏(0x%1).</translation>
    </message>
    <message>
        <source>Your new certificate is on the token without its key, so it cannot be used.</source>
        <translation>شهادتك الجديدة موجودة على الرمز المميز دون مفتاحها، لذا لا يمكن استخدامها.</translation>
    </message>
    <message>
        <source>Your key pair and its other certificates are as they were before.</source>
        <translation>بقي زوج مفاتيحك وشهاداته الأخرى كما كانت من قبل.</translation>
    </message>
    <message>
        <source>The token did not let these be put back as they were: %1.</source>
        <translation>لم يسمح الرمز المميز بإعادة ما يلي إلى ما كان عليه: %1.</translation>
    </message>
    <message>
        <source>Please contact your RA.</source>
        <translation>يُرجى الاتصال بسلطة التسجيل.</translation>
    </message>
    <message>
        <source>Failed to imported the CA Certificate. The format of the Certificate file is invalid (0x%1)</source>
        <translation>فشل استيراد شهادة المرجع المصدّق. تنسيق ملف الشهادة غير صالح (0x%1)</translation>
    </message>
    <message>
        <source>Your certificate chain was imported sucessfully</source>
        <translation>استُوردت سلسلة شهاداتك بنجاح</translation>
    </message>
    <message>
        <source>Failed to imported the Attribute Certficate. Login error... (0x%1).</source>
        <translation>فشل استيراد شهادة السمات. خطأ في تسجيل الدخول... (0x%1).</translation>
    </message>
    <message>
        <source>No certificates were found to synchronize.</source>
        <translation>لم يُعثر على شهادات للمزامنة.</translation>
    </message>
    <message>
        <source>Synchronized %1 new certificate successfully</source>
        <translation>تمت مزامنة %1 شهادة جديدة بنجاح</translation>
    </message>
    <message>
        <source>Synchronized %1 new certificates successfully</source>
        <translation>تمت مزامنة %1 شهادات جديدة بنجاح</translation>
    </message>
    <message>
        <source>Error generation the Key Pair. Crypto Api error (0x%1).</source>
        <translation>تعذّر إنشاء زوج المفاتيح. خطأ في واجهة التشفير (0x%1).</translation>
    </message>
    <message>
        <source>The key was found or generated successfully</source>
        <translation>تم العثور على المفتاح أو إنشاؤه بنجاح</translation>
    </message>
    <message>
        <source>Error generating the key pair. Crypto Api error (0x%1).</source>
        <translation>تعذّر إنشاء زوج المفاتيح. خطأ في واجهة التشفير (0x%1).</translation>
    </message>
    <message>
        <source>Error signing the Certificate Request. Crypto Api error (0x%1).</source>
        <translation>تعذّر توقيع طلب الشهادة. خطأ في واجهة التشفير (0x%1).</translation>
    </message>
    <message>
        <source>Failed to open the Certificate (0x%1). Please contact your RA.</source>
        <translation>تعذّر فتح الشهادة (0x%1). يُرجى الاتصال بسلطة التسجيل.</translation>
    </message>
    <message>
        <source>An error occured while reading your Certificate. Please contact your RA.Crypto Api error (0x%1).</source>
        <translation>حدث خطأ أثناء قراءة شهادتك. يُرجى الاتصال بسلطة التسجيل. خطأ في واجهة التشفير (0x%1).</translation>
    </message>
    <message>
        <source>The User certificate is stored in your store.</source>
        <translation>تم حفظ شهادة المستخدم في مخزنك.</translation>
    </message>
    <message>
        <source>The process finished unsuccessfully (0x%1). Please contact your RA.</source>
        <translation>انتهت العملية دون نجاح (0x%1). يُرجى الاتصال بسلطة التسجيل.</translation>
    </message>
    <message>
        <source>An error occured while reading the Root Certificate (0x%1). Please contact your RA.</source>
        <translation>حدث خطأ أثناء قراءة شهادة الجذر (0x%1). يُرجى الاتصال بسلطة التسجيل.</translation>
    </message>
    <message>
        <source>The Root certificate is stored in your Root store.</source>
        <translation>تم حفظ شهادة الجذر في مخزن الجذر لديك.</translation>
    </message>
    <message>
        <source>An error occured while reading the CA Certificate (0x%1). Please contact your RA.</source>
        <translation>حدث خطأ أثناء قراءة شهادة جهة التصديق (0x%1). يُرجى الاتصال بسلطة التسجيل.</translation>
    </message>
    <message>
        <source>The CA certificate is stored in your CA store.</source>
        <translation>تم حفظ شهادة جهة التصديق في مخزن جهات التصديق لديك.</translation>
    </message>
    <message>
        <source>The process finished successfully. Your certificate is in your personal store.</source>
        <translation>انتهت العملية بنجاح. شهادتك موجودة في مخزنك الشخصي.</translation>
    </message>
    <message>
        <source>Failed to export Digital ID. A file with that name exists already (0x%1).</source>
        <translation>تعذّر تصدير المعرّف الرقمي. يوجد ملف بهذا الاسم مسبقًا (0x%1).</translation>
    </message>
    <message>
        <source>Failed to export Digital ID. Cannot write the file (0x%1).</source>
        <translation>تعذّر تصدير المعرّف الرقمي. لا يمكن الكتابة في الملف ‏(0x%1).</translation>
    </message>
    <message>
        <source>The CA certificate &apos;%1&apos; in the chain of your certificate has expired: it ended on %2 (0x%3). Nothing was stored. Please contact your RA.</source>
        <translation>انتهت صلاحية شهادة سلطة التصديق &apos;%1&apos; في سلسلة شهادتك: انتهت صلاحيتها في %2 ‏(0x%3). لم يُحفظ أي شيء. يُرجى الاتصال بسلطة التسجيل.</translation>
    </message>
    <message>
        <source>The signature of the CA certificate &apos;%1&apos; in the chain of your certificate does not verify (0x%2). Nothing was stored. Please contact your RA.</source>
        <translation>توقيع شهادة سلطة التصديق &apos;%1&apos; في سلسلة شهادتك غير صالح ‏(0x%2). لم يُحفظ أي شيء. يُرجى الاتصال بسلطة التسجيل.</translation>
    </message>
    <message>
        <source>The server sent a longer chain than can be checked: the search for the chain of your certificate stops at %1 CA certificates. Nothing was stored. Please contact your RA.</source>
        <translation>أرسل الخادم سلسلة أطول مما يمكن فحصه: يتوقف البحث عن سلسلة شهادتك عند %1 من شهادات سلطة التصديق. لم يُحفظ أي شيء. يُرجى الاتصال بسلطة التسجيل.</translation>
    </message>
    <message>
        <source>The server sent more CA certificates than can be checked: the search for the chain of your certificate stops after following %1 ways up from it to their end. Nothing was stored. Please contact your RA.</source>
        <translation>أرسل الخادم شهادات سلطة تصديق أكثر مما يمكن فحصه: يتوقف البحث عن سلسلة شهادتك بعد تتبّع %1 من المسارات الصاعدة منها حتى نهايتها. لم يُحفظ أي شيء. يُرجى الاتصال بسلطة التسجيل.</translation>
    </message>
    <message>
        <source>The certificate &apos;%1&apos; in the chain of your certificate is not allowed to sign certificates (0x%2). Nothing was stored. Please contact your RA.</source>
        <translation>الشهادة &apos;%1&apos; في سلسلة شهادتك غير مسموح لها بتوقيع الشهادات ‏(0x%2). لم يُحفظ أي شيء. يُرجى الاتصال بسلطة التسجيل.</translation>
    </message>
    <message>
        <source>%1, %2</source>
        <comment>a list of names, one more joined to those before</comment>
        <translation>%1، %2</translation>
    </message>
    <message>
        <source>A certificate of your key pair is left without its key: it cannot sign, and Register in Windows does not find its private key.</source>
        <translation>بقيت شهادة من شهادات زوج مفاتيحك دون مفتاحها: لا يمكنها التوقيع، ولا يجد التسجيل في Windows مفتاحها الخاص.</translation>
    </message>
    <message>
        <source>The certificate &apos;%1&apos; is left without its key: it cannot sign, and Register in Windows does not find its private key.</source>
        <translation>بقيت الشهادة &apos;%1&apos; دون مفتاحها: لا يمكنها التوقيع، ولا يجد التسجيل في Windows مفتاحها الخاص.</translation>
    </message>
    <message>
        <source>The key pair is still on the token: delete nothing from the token, so that it can be paired again.</source>
        <translation>لا يزال زوج المفاتيح على الرمز المميز: لا تحذف شيئًا من الرمز المميز، حتى يمكن إقرانه من جديد.</translation>
    </message>
</context>
<context>
    <name>IssuingTokenFlow</name>
    <message>
        <source>
Importing User Certificate...</source>
        <translation>
جارٍ استيراد شهادة المستخدم...</translation>
    </message>
</context>
<context>
    <name>KSU_Application</name>
    <message>
        <source>Error</source>
        <translation>خطأ</translation>
    </message>
    <message>
        <source>What do you want to do? &lt;br&gt;</source>
        <translation>ماذا تريد أن تفعل؟ &lt;br&gt;</translation>
    </message>
    <message>
        <source>Restart</source>
        <translation>إعادة التشغيل</translation>
    </message>
    <message>
        <source>Exit</source>
        <translation>خروج</translation>
    </message>
</context>
<context>
    <name>LockedCredential</name>
    <message>
        <source>The PIN is now locked. The PUK unlocks it: &quot;%1&quot;, then &quot;%2&quot;.</source>
        <translation>أصبح رمز PIN مقفلاً الآن. يُلغي رمز PUK قفله: &quot;%1&quot;، ثم &quot;%2&quot;.</translation>
    </message>
    <message>
        <source>The PUK is now locked: it can no longer unlock the PIN or wipe the token. If you have any questions please, contact your RA.</source>
        <translation>أصبح رمز PUK مقفلاً الآن: لم يعد بإمكانه إلغاء قفل رمز PIN أو مسح الرمز المميز. إن كانت لديك أي أسئلة، يُرجى الاتصال بسلطة التسجيل.</translation>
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
        <translation>تمت تهيئة الرمز المميز بنجاح.</translation>
    </message>
    <message>
        <source>TextLabel</source>
        <translation>تسمية نصية</translation>
    </message>
    <message>
        <source>Token List</source>
        <translation>قائمة الرموز المميزة</translation>
    </message>
    <message>
        <source>RadioButton</source>
        <translation>زر اختيار</translation>
    </message>
    <message>
        <source>Failed to load software. Missing PKCS11 component (0x%1).</source>
        <translation>تعذّر تحميل البرنامج. مكوّن PKCS11 مفقود (0x%1).</translation>
    </message>
    <message>
        <source>Failed to load software. Invalid PKCS11 component (0x%1).</source>
        <translation>تعذّر تحميل البرنامج. مكوّن PKCS11 غير صالح (0x%1).</translation>
    </message>
    <message>
        <source>Failed to load software. PKCS11 component failed (0x%1).</source>
        <translation>تعذّر تحميل البرنامج. فشل مكوّن PKCS11 (0x%1).</translation>
    </message>
    <message>
        <source>PKCS11 Library: %1</source>
        <translation>مكتبة PKCS11: %1</translation>
    </message>
    <message>
        <source>Failed to load software. Missing Java Card component (0x%1).</source>
        <translation>تعذّر تحميل البرنامج. مكوّن Java Card مفقود (0x%1).</translation>
    </message>
    <message>
        <source>Java Card Library: %1</source>
        <translation>مكتبة Java Card: %1</translation>
    </message>
    <message>
        <source>Failed to load software. Invalid Java Card component (0x%1).</source>
        <translation>تعذّر تحميل البرنامج. مكوّن Java Card غير صالح (0x%1).</translation>
    </message>
    <message>
        <source>Failed to load software. Java Card component failed (0x%1).</source>
        <translation>تعذّر تحميل البرنامج. فشل مكوّن Java Card (0x%1).</translation>
    </message>
    <message>
        <source>Token Name</source>
        <translation>اسم الرمز المميز</translation>
    </message>
    <message>
        <source>Status</source>
        <translation>الحالة</translation>
    </message>
    <message>
        <source>Type</source>
        <translation>النوع</translation>
    </message>
    <message>
        <source>Label</source>
        <translation>التسمية</translation>
    </message>
    <message>
        <source>Private</source>
        <translation>خاص</translation>
    </message>
    <message>
        <source>Issued to</source>
        <translation>صادرة إلى</translation>
    </message>
    <message>
        <source>Issued by</source>
        <translation>صادرة عن</translation>
    </message>
    <message>
        <source>Expiration Date</source>
        <translation>تاريخ انتهاء الصلاحية</translation>
    </message>
    <message>
        <source>Token</source>
        <translation>الرمز المميز</translation>
    </message>
    <message>
        <source>&amp;Open</source>
        <translation>&amp;فتح</translation>
    </message>
    <message>
        <source>&amp;Quit</source>
        <translation>&amp;خروج</translation>
    </message>
    <message>
        <source>Connection with Corvane...</source>
        <translation>جارٍ الاتصال بـ Corvane...</translation>
    </message>
    <message>
        <source>Verifying if a key pair is in your token...</source>
        <translation>جارٍ التحقق من وجود زوج مفاتيح في الرمز المميز...</translation>
    </message>
    <message>
        <source>Syncronize attribute certificates...</source>
        <translation>جارٍ مزامنة شهادات السمات...</translation>
    </message>
    <message>
        <source>Defining passphrase...</source>
        <translation>جارٍ تعيين عبارة المرور...</translation>
    </message>
    <message>
        <source>Building certificate in Personal Store</source>
        <translation>جارٍ إنشاء الشهادة في المخزن الشخصي</translation>
    </message>
    <message>
        <source>Exporting Digital ID to a p12 file.</source>
        <translation>جارٍ تصدير المعرّف الرقمي إلى ملف p12.</translation>
    </message>
    <message>
        <source>List Token Objects</source>
        <translation>عرض كائنات الرمز المميز</translation>
    </message>
    <message>
        <source>List Attribute Certifcates</source>
        <translation>عرض شهادات السمات</translation>
    </message>
    <message>
        <source>Initialize Token</source>
        <translation>تهيئة الرمز المميز</translation>
    </message>
    <message>
        <source>Wipe Token</source>
        <translation>مسح الرمز المميز</translation>
    </message>
    <message>
        <source>Recycle Token</source>
        <translation>إعادة تدوير الرمز المميز</translation>
    </message>
    <message>
        <source>Dump Token Contents</source>
        <translation>تفريغ محتويات الرمز المميز</translation>
    </message>
    <message>
        <source>Show Token Information</source>
        <translation>عرض معلومات الرمز المميز</translation>
    </message>
    <message>
        <source>Manage PIN/PUK</source>
        <translation>إدارة رمز PIN/PUK</translation>
    </message>
    <message>
        <source>Query Unknown Token</source>
        <translation>الاستعلام عن رمز مميز مجهول</translation>
    </message>
    <message>
        <source>Change PIN Timeout</source>
        <translation>تغيير مهلة رمز PIN</translation>
    </message>
    <message>
        <source>Show Digital ID Details</source>
        <translation>عرض تفاصيل المعرّف الرقمي</translation>
    </message>
    <message>
        <source>Transfer Digital ID</source>
        <translation>نقل المعرّف الرقمي</translation>
    </message>
    <message>
        <source>Delete Digital ID</source>
        <translation>حذف المعرّف الرقمي</translation>
    </message>
    <message>
        <source>Check Expiration</source>
        <translation>التحقق من انتهاء الصلاحية</translation>
    </message>
    <message>
        <source>Export Digital ID</source>
        <translation>تصدير المعرّف الرقمي</translation>
    </message>
    <message>
        <source>Configure Firefox</source>
        <translation>تكوين Firefox</translation>
    </message>
    <message>
        <source>Version Info</source>
        <translation>معلومات الإصدار</translation>
    </message>
    <message>
        <source>About</source>
        <translation>حول</translation>
    </message>
    <message>
        <source>About Tarnwick</source>
        <translation>حول Tarnwick</translation>
    </message>
    <message>
        <source>Show Private Objects</source>
        <translation>عرض الكائنات الخاصة</translation>
    </message>
    <message>
        <source>Import Digital ID</source>
        <translation>استيراد معرّف رقمي</translation>
    </message>
    <message>
        <source>Import Certificate</source>
        <translation>استيراد شهادة</translation>
    </message>
    <message>
        <source>Delete Object</source>
        <translation>حذف الكائن</translation>
    </message>
    <message>
        <source>Edit Label</source>
        <translation>تعديل التسمية</translation>
    </message>
    <message>
        <source>Show Details</source>
        <translation>عرض التفاصيل</translation>
    </message>
    <message>
        <source>Save Object</source>
        <translation>حفظ الكائن</translation>
    </message>
    <message>
        <source>Register in Windows</source>
        <translation>التسجيل في Windows</translation>
    </message>
    <message>
        <source>Import Attribute Certificate</source>
        <translation>استيراد شهادة سمات</translation>
    </message>
    <message>
        <source>Configure Proxy</source>
        <translation>تكوين الوكيل</translation>
    </message>
    <message>
        <source>Tokens</source>
        <translation>الرموز المميزة</translation>
    </message>
    <message>
        <source>Digital IDs</source>
        <translation>المعرّفات الرقمية</translation>
    </message>
    <message>
        <source>Self enrollment</source>
        <translation>التسجيل الذاتي</translation>
    </message>
    <message>
        <source>Renewal</source>
        <translation>التجديد</translation>
    </message>
    <message>
        <source>Preferences</source>
        <translation>التفضيلات</translation>
    </message>
    <message>
        <source>Tasks</source>
        <translation>المهام</translation>
    </message>
    <message>
        <source>Help</source>
        <translation>تعليمات</translation>
    </message>
    <message>
        <source>reading...</source>
        <translation>جارٍ القراءة...</translation>
    </message>
    <message>
        <source>absent</source>
        <translation>غير موجود</translation>
    </message>
    <message>
        <source>Reader with Token &apos;%1&apos; is removed.</source>
        <translation>تمت إزالة القارئ مع الرمز المميز &apos;%1&apos;.</translation>
    </message>
    <message>
        <source>Reader &apos;%1&apos; is removed.</source>
        <translation>تمت إزالة القارئ &apos;%1&apos;.</translation>
    </message>
    <message>
        <source>Another application updated the token &apos;%1&apos;.</source>
        <translation>قام تطبيق آخر بتحديث الرمز المميز &apos;%1&apos;.</translation>
    </message>
    <message>
        <source>updating...</source>
        <translation>جارٍ التحديث...</translation>
    </message>
    <message>
        <source>A token is inserted to the reader &apos;%1&apos;.</source>
        <translation>تم إدخال رمز مميز في القارئ &apos;%1&apos;.</translation>
    </message>
    <message>
        <source>Token &apos;%1&apos; is removed.</source>
        <translation>تمت إزالة الرمز المميز &apos;%1&apos;.</translation>
    </message>
    <message>
        <source>Reader &apos;%1&apos; is inserted.</source>
        <translation>تم توصيل القارئ &apos;%1&apos;.</translation>
    </message>
    <message>
        <source>locked</source>
        <translation>مقفل</translation>
    </message>
    <message>
        <source>PIN locked</source>
        <translation>رمز PIN مقفل</translation>
    </message>
    <message>
        <source>PUK locked</source>
        <translation>رمز PUK مقفل</translation>
    </message>
    <message>
        <source>operational</source>
        <translation>جاهز للعمل</translation>
    </message>
    <message>
        <source>uninitialized</source>
        <translation>غير مهيأ</translation>
    </message>
    <message>
        <source>Blank Token</source>
        <translation>رمز مميز فارغ</translation>
    </message>
    <message>
        <source>Unknown Label</source>
        <translation>تسمية غير معروفة</translation>
    </message>
    <message>
        <source>unspecified</source>
        <translation>غير محددة</translation>
    </message>
    <message>
        <source>Token Objects</source>
        <translation>كائنات الرمز المميز</translation>
    </message>
    <message>
        <source>%1 (%2 bits)</source>
        <translation>%1 (%2 بت)</translation>
    </message>
    <message>
        <source>Data Object</source>
        <translation>كائن بيانات</translation>
    </message>
    <message>
        <source>Certificate</source>
        <translation>شهادة</translation>
    </message>
    <message>
        <source>Attribute Certificate</source>
        <translation>شهادة سمات</translation>
    </message>
    <message>
        <source>Unknown</source>
        <translation>غير معروف</translation>
    </message>
    <message>
        <source>Public Key</source>
        <translation>مفتاح عام</translation>
    </message>
    <message>
        <source>Private Key</source>
        <translation>مفتاح خاص</translation>
    </message>
    <message>
        <source>Yes</source>
        <translation>نعم</translation>
    </message>
    <message>
        <source>No</source>
        <translation>لا</translation>
    </message>
    <message>
        <source>Token &apos;%1&apos; Objects</source>
        <translation>كائنات الرمز المميز &apos;%1&apos;</translation>
    </message>
    <message>
        <source>Are you sure you want to delete the object with the label &apos;%1&apos;</source>
        <translation>هل أنت متأكد من أنك تريد حذف الكائن ذي التسمية &apos;%1&apos;</translation>
    </message>
    <message>
        <source>Object is being deleted.</source>
        <translation>جارٍ حذف الكائن.</translation>
    </message>
    <message>
        <source>Token objects are being listed.</source>
        <translation>جارٍ سرد كائنات الرمز المميز.</translation>
    </message>
    <message>
        <source>Listing the token&apos;s objects failed (0x%1).</source>
        <translation>تعذّر سرد كائنات الرمز المميز (0x%1).</translation>
    </message>
    <message>
        <source>Digital IDs are being read.</source>
        <translation>جارٍ قراءة المعرّفات الرقمية.</translation>
    </message>
    <message>
        <source>Certificate File (*.cer)</source>
        <translation>ملف شهادة (*.cer)</translation>
    </message>
    <message>
        <source>Save Certificate</source>
        <translation>حفظ الشهادة</translation>
    </message>
    <message>
        <source>Certificate File (*.pem)</source>
        <translation>ملف شهادة (*.pem)</translation>
    </message>
    <message>
        <source>Object is being saved.</source>
        <translation>جارٍ حفظ الكائن.</translation>
    </message>
    <message>
        <source>The certificate was not registered in Windows (0x%1).</source>
        <translation>لم يتم تسجيل الشهادة في Windows (0x%1).</translation>
    </message>
    <message>
        <source>The certificate &apos;%1&apos; will be registered in Windows.

Do you really want to register the certificate in Windows?</source>
        <translation>سيتم تسجيل الشهادة &apos;%1&apos; في Windows.

هل تريد حقًا تسجيل الشهادة في Windows؟</translation>
    </message>
    <message>
        <source>Certificate &apos;%1&apos; was not registered in Windows.
It was not possible to find the private key of the certificate.</source>
        <translation>لم يتم تسجيل الشهادة &apos;%1&apos; في Windows.
تعذر العثور على المفتاح الخاص للشهادة.</translation>
    </message>
    <message>
        <source>The certificate &apos;%1&apos; was not registered in Windows (0x%2).</source>
        <translation>لم يتم تسجيل الشهادة &apos;%1&apos; في Windows (0x%2).</translation>
    </message>
    <message>
        <source>The certificate &apos;%1&apos; was registered in Windows successfully.</source>
        <translation>تم تسجيل الشهادة &apos;%1&apos; في Windows بنجاح.</translation>
    </message>
    <message>
        <source>Information about tarnwick were dumped successfully.</source>
        <translation>تم حفظ معلومات tarnwick بنجاح.</translation>
    </message>
    <message>
        <source>The operation could not be started.</source>
        <translation>تعذر بدء العملية.</translation>
    </message>
    <message>
        <source>Error querying the pin object (0x%1). See in information of the token the state of the PIN. If you have any questions please, contact your RA.</source>
        <translation>خطأ في الاستعلام عن كائن رقم PIN ‏(0x%1). راجع حالة رقم PIN في معلومات الرمز المميز. إذا كانت لديك أي أسئلة، يرجى الاتصال بجهة التسجيل (RA).</translation>
    </message>
    <message>
        <source>Token is wiped successfully.</source>
        <translation>تم مسح الرمز المميز بنجاح.</translation>
    </message>
    <message>
        <source>Token is initialized successfully.</source>
        <translation>تمت تهيئة الرمز المميز بنجاح.</translation>
    </message>
    <message>
        <source>Terminating the Current Applet will remove any access to the Digital ID currently stored on this token.

Are you sure you want to terminate the current Applet ?</source>
        <translation>سيؤدي إنهاء التطبيق الصغير الحالي إلى إزالة أي وصول إلى المعرف الرقمي المخزن حاليًا على هذا الرمز المميز.

هل أنت متأكد من أنك تريد إنهاء التطبيق الصغير الحالي؟</translation>
    </message>
    <message>
        <source>Token is being recycled.</source>
        <translation>جارٍ إعادة تدوير الرمز المميز.</translation>
    </message>
    <message>
        <source>Dumping a token&apos;s contents may potentially disclose sensitive information, such as private data objects. No private keys however will be disclosed.

Are you sure you want to continue with the dump?</source>
        <translation>قد يؤدي تفريغ محتويات الرمز المميز إلى كشف معلومات حساسة، مثل كائنات البيانات الخاصة. لكن لن يتم كشف أي مفاتيح خاصة.

هل أنت متأكد من أنك تريد متابعة التفريغ؟</translation>
    </message>
    <message>
        <source>Token Contents File (*.tkn)</source>
        <translation>ملف محتويات الرمز المميز (*.tkn)</translation>
    </message>
    <message>
        <source>Token contents is being dumped.</source>
        <translation>جارٍ تفريغ محتويات الرمز المميز.</translation>
    </message>
    <message>
        <source>The token is not recognised as a Java Card (0x%1).</source>
        <translation>لم يتم التعرف على الرمز المميز كبطاقة Java Card ‏(0x%1).</translation>
    </message>
    <message>
        <source>Object label is changed successfully.</source>
        <translation>تم تغيير تسمية الكائن بنجاح.</translation>
    </message>
    <message>
        <source>The PIN is unlocked successfully.</source>
        <translation>تم إلغاء قفل رقم PIN بنجاح.</translation>
    </message>
    <message>
        <source>The PIN is changed successfully.</source>
        <translation>تم تغيير رقم PIN بنجاح.</translation>
    </message>
    <message>
        <source>The PUK is changed successfully.</source>
        <translation>تم تغيير رقم PUK بنجاح.</translation>
    </message>
    <message>
        <source>Your PIN was successfully changed!</source>
        <translation>تم تغيير رقم PIN الخاص بك بنجاح!</translation>
    </message>
    <message>
        <source>The timeout value has been changed successfully.</source>
        <translation>تم تغيير قيمة المهلة بنجاح.</translation>
    </message>
    <message>
        <source>The configurations was saved sucessfully</source>
        <translation>تم حفظ الإعدادات بنجاح</translation>
    </message>
    <message>
        <source>Tarnwick Keystead
Version %1</source>
        <translation>Tarnwick Keystead
الإصدار %1</translation>
    </message>
    <message>
        <source>%1 version %2
Copyright (C) Brondel.
All rights reserved.</source>
        <translation>%1 الإصدار %2
حقوق النشر (C) Brondel.
جميع الحقوق محفوظة.</translation>
    </message>
    <message>
        <source>This product includes %1,
licensed under the Apache License, Version 2.0.</source>
        <translation>يتضمن هذا المنتج %1،
المرخّص بموجب رخصة Apache، الإصدار 2.0.</translation>
    </message>
    <message>
        <source>You may obtain a copy of the License at
%1</source>
        <translation>يمكنك الحصول على نسخة من الرخصة على
%1</translation>
    </message>
    <message>
        <source>The Digital ID is imported successfully.</source>
        <translation>تم استيراد المعرّف الرقمي بنجاح.</translation>
    </message>
    <message>
        <source>The Certificate is imported successfully.</source>
        <translation>تم استيراد الشهادة بنجاح.</translation>
    </message>
    <message>
        <source>Token Attribute Certificates</source>
        <translation>شهادات سمات الرمز</translation>
    </message>
    <message>
        <source>Save Atrribute Certificate</source>
        <translation>حفظ شهادة السمات</translation>
    </message>
    <message>
        <source>No Operational Token with Attributes Certificates</source>
        <translation>لا يوجد رمز مميز جاهز يحمل شهادات سمات</translation>
    </message>
    <message>
        <source>Token &apos;%1&apos;</source>
        <translation>الرمز المميز &apos;%1&apos;</translation>
    </message>
    <message>
        <source>The certificate is revoked. Corvane error: %1</source>
        <translation>الشهادة ملغاة. خطأ Corvane: %1</translation>
    </message>
    <message>
        <source>The certificate is valid.</source>
        <translation>الشهادة صالحة.</translation>
    </message>
    <message>
        <source>No Digital ID about to expire in the next 30 days.</source>
        <translation>لا يوجد معرّف رقمي تنتهي صلاحيته خلال الثلاثين يومًا القادمة.</translation>
    </message>
    <message>
        <source>Are you sure you want to transfer the digital ID:
Issued to: %1
Issued By: %2
Expiration Date: %3</source>
        <translation>هل تريد بالتأكيد نقل المعرّف الرقمي:
صادر إلى: %1
صادر عن: %2
تاريخ الانتهاء: %3</translation>
    </message>
    <message>
        <source>Should the CA Certificates belong to the Digital ID be imported?</source>
        <translation>هل تريد استيراد شهادات المرجع المصدّق التابعة للمعرّف الرقمي؟</translation>
    </message>
    <message>
        <source>There is no token ready to take the Digital ID.</source>
        <translation>لا يوجد رمز مميز جاهز لاستقبال المعرّف الرقمي.</translation>
    </message>
    <message>
        <source>Unable to contact token.</source>
        <translation>تعذّر الاتصال بالرمز المميز.</translation>
    </message>
    <message>
        <source>Digital ID is being transferred.</source>
        <translation>جارٍ نقل المعرّف الرقمي.</translation>
    </message>
    <message>
        <source>Are you sure you want to delete the digital ID from the token:
Issued to: %1
Issued By: %2
Expiration Date: %3</source>
        <translation>هل تريد بالتأكيد حذف المعرّف الرقمي من الرمز المميز:
صادر إلى: %1
صادر عن: %2
تاريخ الانتهاء: %3</translation>
    </message>
    <message>
        <source>Failed to delete the Digital ID from the token (0x%1).</source>
        <translation>تعذّر حذف المعرّف الرقمي من الرمز المميز (0x%1).</translation>
    </message>
    <message>
        <source>Digital ID is being deleted.</source>
        <translation>جارٍ حذف المعرّف الرقمي.</translation>
    </message>
    <message>
        <source>Failed export Digital ID. The Digital ID&apos;s key pair isn&apos;t exportable (0x%1)</source>
        <translation>تعذّر تصدير المعرّف الرقمي. زوج مفاتيح المعرّف الرقمي غير قابل للتصدير (0x%1)</translation>
    </message>
    <message>
        <source>Failed export Digital ID. There is no private key (0x%1)</source>
        <translation>تعذّر تصدير المعرّف الرقمي. لا يوجد مفتاح خاص (0x%1)</translation>
    </message>
    <message>
        <source>Failed to export Digital ID (0x%1).</source>
        <translation>تعذّر تصدير المعرّف الرقمي (0x%1).</translation>
    </message>
    <message>
        <source>Self-Enrollment</source>
        <translation>التسجيل الذاتي</translation>
    </message>
    <message>
        <source>Syncronize with Corvane...</source>
        <translation>جارٍ المزامنة مع Corvane...</translation>
    </message>
    <message>
        <source>The request ID is for a renewal process. If you want to renew your certificate, please press the R button on the main screen of Tarnwick. If you have any questions, please contact your RA.</source>
        <translation>معرّف الطلب هذا لعملية تجديد. إن أردت تجديد شهادتك، يُرجى الضغط على الزر R في الشاشة الرئيسية لـ Tarnwick. إن كانت لديك أي أسئلة، يُرجى الاتصال بسلطة التسجيل.</translation>
    </message>
    <message>
        <source>Your request is not yet available to continue the process. If you have any questions please, contact your RA.</source>
        <translation>طلبك غير متاح بعد لمتابعة العملية. إن كانت لديك أي أسئلة، يُرجى الاتصال بسلطة التسجيل.</translation>
    </message>
    <message>
        <source>The order is revoked or rejected. If you have any questions please, contact your RA.</source>
        <translation>الطلب ملغى أو مرفوض. إن كانت لديك أي أسئلة، يُرجى الاتصال بسلطة التسجيل.</translation>
    </message>
    <message>
        <source>Your request is in a state that does not allow the process to continue. If you have any questions please, contact your RA.</source>
        <translation>طلبك في حالة لا تسمح بمتابعة العملية. إن كانت لديك أي أسئلة، يُرجى الاتصال بسلطة التسجيل.</translation>
    </message>
    <message>
        <source>Your request is in an invalid state. If you have any questions please, contact your RA.</source>
        <translation>طلبك في حالة غير صالحة. إن كانت لديك أي أسئلة، يُرجى الاتصال بسلطة التسجيل.</translation>
    </message>
    <message>
        <source>An error occured, please check your request ID. If you have any questions please, contact your RA.</source>
        <translation>حدث خطأ، يُرجى التحقق من معرّف طلبك. إن كانت لديك أي أسئلة، يُرجى الاتصال بسلطة التسجيل.</translation>
    </message>
    <message>
        <source>The request ID is not for a renewal process. If you want to issue a new certificate, please press the X button on the main screen of Tarnwick. If you have any questions, please contact your RA.</source>
        <translation>معرّف الطلب هذا ليس لعملية تجديد. إن أردت إصدار شهادة جديدة، يُرجى الضغط على الزر X في الشاشة الرئيسية لـ Tarnwick. إن كانت لديك أي أسئلة، يُرجى الاتصال بسلطة التسجيل.</translation>
    </message>
    <message>
        <source>You don&apos;t have any Digital ID installed on computer. If you have any questions please, contact your RA.</source>
        <translation>لا يوجد أي معرّف رقمي مثبّت على الحاسوب. إن كانت لديك أي أسئلة، يُرجى الاتصال بسلطة التسجيل.</translation>
    </message>
</context>
<context>
    <name>NetworkManager</name>
    <message>
        <source>The signature does not match with the certificate you are trying to renew. Please, contact your RA to more informations.</source>
        <translation>التوقيع لا يطابق الشهادة التي تحاول تجديدها. يُرجى الاتصال بسلطة التسجيل لمزيد من المعلومات.</translation>
    </message>
</context>
<context>
    <name>PinLengthRule</name>
    <message>
        <source>PUK length less than
minimum (%1 bytes).
</source>
        <translation>طول رمز PUK أقل من
الحد الأدنى (%1 بايت).
</translation>
    </message>
    <message>
        <source>PIN length less than
minimum (%1 bytes).
</source>
        <translation>طول رمز PIN أقل من
الحد الأدنى (%1 بايت).
</translation>
    </message>
    <message>
        <source>PUK length more than
maximum (%1 bytes).
</source>
        <translation>طول رمز PUK أكبر من
الحد الأقصى (%1 بايت).
</translation>
    </message>
    <message>
        <source>PIN length more than
maximum (%1 bytes).
</source>
        <translation>طول رمز PIN أكبر من
الحد الأقصى (%1 بايت).
</translation>
    </message>
    <message>
        <source>PUK not equal to confirmed PUK.
</source>
        <translation>رمز PUK لا يطابق رمز PUK المؤكَّد.
</translation>
    </message>
    <message>
        <source>PIN not equal to confirmed PIN.
</source>
        <translation>رمز PIN لا يطابق رمز PIN المؤكَّد.
</translation>
    </message>
</context>
<context>
    <name>ProxyConnectionTest</name>
    <message>
        <source>Socket operation timed out</source>
        <translation>انتهت مهلة عملية المقبس</translation>
    </message>
</context>
<context>
    <name>PutOnlyData</name>
    <message>
        <source>Dialog</source>
        <translation>مربع حوار</translation>
    </message>
    <message>
        <source>Enter name</source>
        <translation>أدخل الاسم</translation>
    </message>
    <message>
        <source>Enter name for the new card</source>
        <translation>أدخل اسمًا للبطاقة الجديدة</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>موافق</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>إلغاء</translation>
    </message>
    <message>
        <source>Enter a name for the card.</source>
        <translation>أدخل اسمًا للبطاقة.</translation>
    </message>
    <message>
        <source>A card name cannot hold a backslash.</source>
        <translation>لا يمكن أن يحتوي اسم البطاقة على شرطة مائلة عكسية.</translation>
    </message>
    <message>
        <source>A card name cannot hold control characters.</source>
        <translation>لا يمكن أن يحتوي اسم البطاقة على أحرف تحكم.</translation>
    </message>
    <message>
        <source>A card name can have at most %1 characters.</source>
        <translation>يمكن أن يتكون اسم البطاقة من %1 حرفًا على الأكثر.</translation>
    </message>
</context>
<context>
    <name>QACertificate</name>
    <message>
        <source>Present</source>
        <translation>موجود</translation>
    </message>
    <message>
        <source>Info Unknown</source>
        <translation>معلومات غير معروفة</translation>
    </message>
    <message>
        <source>Invalid entity name</source>
        <translation>اسم كيان غير صالح</translation>
    </message>
    <message>
        <source>Not Present</source>
        <translation>غير موجود</translation>
    </message>
</context>
<context>
    <name>QAuthTimeOut</name>
    <message>
        <source>Dialog</source>
        <translation>مربع حوار</translation>
    </message>
    <message>
        <source>Changing PIN timeout value for 
&apos;&apos;:</source>
        <translation>تغيير قيمة مهلة رمز PIN لـ 
&apos;&apos;:</translation>
    </message>
    <message>
        <source>Set new Timeout value (sec.):</source>
        <translation>عيّن قيمة المهلة الجديدة (ثانية):</translation>
    </message>
    <message>
        <source>PIN timeout disabled</source>
        <translation>مهلة رمز PIN معطّلة</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>موافق</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>إلغاء</translation>
    </message>
    <message>
        <source>The minimum value for the timeout is 20, and the maximum 1800.</source>
        <translation>الحد الأدنى للمهلة 20 والحد الأقصى 1800.</translation>
    </message>
    <message>
        <source>Changing PIN timeout value for 
&apos;%1&apos;:</source>
        <translation>تغيير قيمة مهلة رمز PIN لـ 
&apos;%1&apos;:</translation>
    </message>
    <message>
        <source>Error querying the pin object (0x%1).</source>
        <translation>خطأ في الاستعلام عن كائن رمز PIN (0x%1).</translation>
    </message>
    <message>
        <source>Timeout value less than minimum 
(%1 seconds).
</source>
        <translation>قيمة المهلة أقل من الحد الأدنى 
(%1 ثانية).
</translation>
    </message>
    <message>
        <source>Timeout value more than maximum 
(%1 seconds).
</source>
        <translation>قيمة المهلة أكبر من الحد الأقصى 
(%1 ثانية).
</translation>
    </message>
    <message>
        <source>The timeout value is being changed.</source>
        <translation>جارٍ تغيير قيمة المهلة.</translation>
    </message>
    <message>
        <source>Cannot write object contents (0x%1). Token out of memory (0x%1).</source>
        <translation>تعذّرت كتابة محتوى الكائن (0x%1). ذاكرة الرمز المميز ممتلئة (0x%1).</translation>
    </message>
    <message>
        <source>Cannot write object contents (0x%1). Please contact your RA.</source>
        <translation>تعذّرت كتابة محتوى الكائن (0x%1). يرجى الاتصال بسلطة التسجيل (RA).</translation>
    </message>
</context>
<context>
    <name>QCertificate</name>
    <message>
        <source>Undefined</source>
        <translation>غير محدد</translation>
    </message>
    <message>
        <source> (%1 bits)</source>
        <translation> ‏(%1 بت)‏</translation>
    </message>
</context>
<context>
    <name>QChangeLoginDialog</name>
    <message>
        <source>Change PIN</source>
        <translation>تغيير رمز PIN</translation>
    </message>
    <message>
        <source>Token Label</source>
        <translation>تسمية الرمز المميز</translation>
    </message>
    <message>
        <source>Enter Old PIN</source>
        <translation>أدخل رمز PIN القديم</translation>
    </message>
    <message>
        <source>Enter New PIN</source>
        <translation>أدخل رمز PIN الجديد</translation>
    </message>
    <message>
        <source>Confirm New PIN</source>
        <translation>أكّد رمز PIN الجديد</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>موافق</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>إلغاء</translation>
    </message>
    <message>
        <source>This is the last trial, enter the correct PIN otherwise the token will be locked.</source>
        <translation>هذه هي المحاولة الأخيرة. أدخل رمز PIN الصحيح وإلا فسيُقفل الرمز المميز.</translation>
    </message>
    <message>
        <source>Change PUK</source>
        <translation>تغيير رمز PUK</translation>
    </message>
    <message>
        <source>Enter Old PUK</source>
        <translation>أدخل رمز PUK القديم</translation>
    </message>
    <message>
        <source>Enter New PUK</source>
        <translation>أدخل رمز PUK الجديد</translation>
    </message>
    <message>
        <source>Confirm New PUK</source>
        <translation>أكّد رمز PUK الجديد</translation>
    </message>
    <message>
        <source>Unlock PIN</source>
        <translation>إلغاء قفل رمز PIN</translation>
    </message>
    <message>
        <source>Enter PUK</source>
        <translation>أدخل رمز PUK</translation>
    </message>
    <message>
        <source>Change Transport PIN</source>
        <translation>تغيير رمز PIN للنقل</translation>
    </message>
    <message>
        <source>Enter transport PIN</source>
        <translation>أدخل رمز PIN للنقل</translation>
    </message>
    <message>
        <source>Error querying the pin object (0x%1).</source>
        <translation>خطأ في الاستعلام عن كائن رمز PIN (0x%1).</translation>
    </message>
    <message>
        <source>The PUK has previously been entered incorrectly.
WARNING: You have only 1 attempt left!</source>
        <translation>سبق إدخال رمز PUK بشكل غير صحيح.
تحذير: لم تبقَ لك سوى محاولة واحدة!</translation>
    </message>
    <message>
        <source>The PUK has previously been entered incorrectly.
WARNING: Repeated login failures may lock the token!</source>
        <translation>سبق إدخال رمز PUK بشكل غير صحيح.
تحذير: قد يؤدي تكرار محاولات الدخول الفاشلة إلى قفل الرمز المميز!</translation>
    </message>
    <message>
        <source>The PUK is being changed.</source>
        <translation>جارٍ تغيير رمز PUK.</translation>
    </message>
    <message>
        <source>The PIN is being unlocked.</source>
        <translation>جارٍ إلغاء قفل رمز PIN.</translation>
    </message>
    <message>
        <source>The transport PIN is being changed.</source>
        <translation>جارٍ تغيير رمز PIN للنقل.</translation>
    </message>
    <message>
        <source>The PIN is being changed.</source>
        <translation>جارٍ تغيير رمز PIN.</translation>
    </message>
    <message>
        <source>Operation failed. PUK Incorrect (0x%1).</source>
        <translation>فشلت العملية. رمز PUK غير صحيح (0x%1).</translation>
    </message>
    <message>
        <source>Operation failed. PUK Locked (0x%1).</source>
        <translation>فشلت العملية. رمز PUK مقفل (0x%1).</translation>
    </message>
    <message>
        <source>Operation failed. The saved state of the token is invalid (0x%1).</source>
        <translation>فشلت العملية. الحالة المحفوظة للرمز المميز غير صالحة (0x%1).</translation>
    </message>
    <message>
        <source>Token not present(0x%1).</source>
        <translation>الرمز المميز غير موجود(0x%1).</translation>
    </message>
    <message>
        <source>Token removed before the operation could complete (0x%1).</source>
        <translation>أُزيل الرمز المميز قبل اكتمال العملية (0x%1).</translation>
    </message>
    <message>
        <source>Operation failed (0x%1).</source>
        <translation>فشلت العملية (0x%1).</translation>
    </message>
    <message>
        <source>Operation failed. PIN Incorrect (0x%1).</source>
        <translation>فشلت العملية. رمز PIN غير صحيح (0x%1).</translation>
    </message>
    <message>
        <source>Operation failed. PIN Locked (0x%1).</source>
        <translation>فشلت العملية. رمز PIN مقفل (0x%1).</translation>
    </message>
</context>
<context>
    <name>QCheckCertificatesDialog</name>
    <message>
        <source>Dialog</source>
        <translation>مربع حوار</translation>
    </message>
    <message>
        <source>Certificate Expiration Warning</source>
        <translation>تحذير انتهاء صلاحية الشهادات</translation>
    </message>
    <message>
        <source>One or more Certificates have expired or about to expire in the next 30 days. 
Please contact your certificate provider to renew them.
Failure to do so will render the certificates unusable after they have expired.</source>
        <translation>انتهت صلاحية شهادة واحدة أو أكثر أو ستنتهي خلال الثلاثين يومًا القادمة. 
يُرجى الاتصال بمزوّد الشهادات لتجديدها.
إن لم تفعل ذلك فلن يمكن استخدام الشهادات بعد انتهاء صلاحيتها.</translation>
    </message>
    <message>
        <source>Don&apos;t show this warning again for these certificates</source>
        <translation>عدم إظهار هذا التحذير مرة أخرى لهذه الشهادات</translation>
    </message>
    <message>
        <source>View Certificate</source>
        <translation>عرض الشهادة</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>إغلاق</translation>
    </message>
    <message>
        <source>Issued to</source>
        <translation>صادرة إلى</translation>
    </message>
    <message>
        <source>Issued by</source>
        <translation>صادرة عن</translation>
    </message>
    <message>
        <source>Expiration Date</source>
        <translation>تاريخ انتهاء الصلاحية</translation>
    </message>
    <message>
        <source>Certificate Store</source>
        <translation>مخزن الشهادات</translation>
    </message>
    <message>
        <source>Personal</source>
        <translation>شخصي</translation>
    </message>
    <message>
        <source>The choice could not be saved in the user settings file %1.</source>
        <translation>تعذّر حفظ الاختيار في ملف إعدادات المستخدم %1.</translation>
    </message>
    <message>
        <source>There is not enough space on the disk.</source>
        <translation>لا توجد مساحة كافية على القرص.</translation>
    </message>
</context>
<context>
    <name>QDefineEmail</name>
    <message>
        <source>Dialog</source>
        <translation>مربع حوار</translation>
    </message>
    <message>
        <source>Amendment email</source>
        <translation>تعديل البريد الإلكتروني</translation>
    </message>
    <message>
        <source>Current email</source>
        <translation>البريد الإلكتروني الحالي</translation>
    </message>
    <message>
        <source>New email</source>
        <translation>البريد الإلكتروني الجديد</translation>
    </message>
    <message>
        <source>Product to be renewed</source>
        <translation>المنتج المراد تجديده</translation>
    </message>
    <message>
        <source>Confirm</source>
        <translation>تأكيد</translation>
    </message>
    <message>
        <source>If you pretend change the current email,  insert a new email to be changed. Keep the field blank if you want to use the same email.</source>
        <translation>إذا أردت تغيير البريد الإلكتروني الحالي، فأدخل البريد الإلكتروني الجديد. اترك الحقل فارغًا إذا أردت استخدام البريد الإلكتروني نفسه.</translation>
    </message>
    <message>
        <source>Please confirm if the email is correct.
</source>
        <translation>يرجى التأكد من صحة البريد الإلكتروني.
</translation>
    </message>
</context>
<context>
    <name>QDefinePassphrase</name>
    <message>
        <source>Dialog</source>
        <translation>مربع حوار</translation>
    </message>
    <message>
        <source>Enter renewal password</source>
        <translation>أدخل كلمة مرور التجديد</translation>
    </message>
    <message>
        <source>Re-enter renewal password</source>
        <translation>أعد إدخال كلمة مرور التجديد</translation>
    </message>
    <message>
        <source>Product to be renewed</source>
        <translation>المنتج المراد تجديده</translation>
    </message>
    <message>
        <source>Confirm</source>
        <translation>تأكيد</translation>
    </message>
    <message>
        <source>This password is used to manage the certificate (issuing, revocation, etc...). Please keep it safe, you can need it in the future.</source>
        <translation>تُستخدم كلمة المرور هذه لإدارة الشهادة (الإصدار والإلغاء وغير ذلك). يرجى الاحتفاظ بها في مكان آمن، فقد تحتاج إليها مستقبلًا.</translation>
    </message>
    <message>
        <source>Passphrase must have length between
%1 and %2 characters.
</source>
        <translation>يجب أن يتراوح طول عبارة المرور
بين %1 و%2 حرفًا.
</translation>
    </message>
    <message>
        <source>Passphrase must contains only letters and/or numbers.
</source>
        <translation>يجب أن تحتوي عبارة المرور على حروف و/أو أرقام فقط.
</translation>
    </message>
    <message>
        <source>Passphrase not equal to confirmed Passphrase.
</source>
        <translation>عبارة المرور لا تطابق عبارة المرور المؤكدة.
</translation>
    </message>
</context>
<context>
    <name>QEditLabelDialog</name>
    <message>
        <source>Dialog</source>
        <translation>مربع حوار</translation>
    </message>
    <message>
        <source>Edit Label</source>
        <translation>تعديل التسمية</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>موافق</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>إلغاء</translation>
    </message>
    <message>
        <source>The label is being edited.</source>
        <translation>جارٍ تعديل التسمية.</translation>
    </message>
</context>
<context>
    <name>QImportCertificateDialog</name>
    <message>
        <source>Dialog</source>
        <translation>مربع حوار</translation>
    </message>
    <message>
        <source>Import Certificate</source>
        <translation>استيراد شهادة</translation>
    </message>
    <message>
        <source>Certificate File</source>
        <translation>ملف الشهادة</translation>
    </message>
    <message>
        <source>Import CA certificates</source>
        <translation>استيراد شهادات جهات التصديق</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>موافق</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>إلغاء</translation>
    </message>
    <message>
        <source>Select a Certificate file</source>
        <translation>اختر ملف شهادة</translation>
    </message>
    <message>
        <source>The Certificate is being imported.</source>
        <translation>جارٍ استيراد الشهادة.</translation>
    </message>
</context>
<context>
    <name>QImportDigitalIDDialog</name>
    <message>
        <source>Dialog</source>
        <translation>مربع حوار</translation>
    </message>
    <message>
        <source>Import Digital ID</source>
        <translation>استيراد معرّف رقمي</translation>
    </message>
    <message>
        <source>Digital ID File</source>
        <translation>ملف المعرّف الرقمي</translation>
    </message>
    <message>
        <source>Digital ID Password</source>
        <translation>كلمة مرور المعرّف الرقمي</translation>
    </message>
    <message>
        <source>Label on Token</source>
        <translation>التسمية على الرمز المميز</translation>
    </message>
    <message>
        <source>Set the ID label to a non default value</source>
        <translation>تعيين تسمية غير افتراضية للمعرّف</translation>
    </message>
    <message>
        <source>Import CA certificates</source>
        <translation>استيراد شهادات جهات التصديق</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>موافق</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>إلغاء</translation>
    </message>
    <message>
        <source>Select a Digital ID file</source>
        <translation>اختر ملف معرّف رقمي</translation>
    </message>
    <message>
        <source>The Digital ID is being imported.</source>
        <translation>جارٍ استيراد المعرّف الرقمي.</translation>
    </message>
</context>
<context>
    <name>QInitTokenDialog</name>
    <message>
        <source>Initialize Token</source>
        <translation>تهيئة الرمز المميز</translation>
    </message>
    <message>
        <source>Token Model</source>
        <translation>طراز الرمز المميز</translation>
    </message>
    <message>
        <source>Token Profile</source>
        <translation>ملف تعريف الرمز المميز</translation>
    </message>
    <message>
        <source>Default Profile</source>
        <translation>ملف التعريف الافتراضي</translation>
    </message>
    <message>
        <source>Token Label</source>
        <translation>تسمية الرمز المميز</translation>
    </message>
    <message>
        <source>Enter PUK</source>
        <translation>أدخل رمز PUK</translation>
    </message>
    <message>
        <source>Confirm PUK</source>
        <translation>تأكيد رمز PUK</translation>
    </message>
    <message>
        <source>Enter PIN</source>
        <translation>أدخل رمز PIN</translation>
    </message>
    <message>
        <source>Confirm PIN</source>
        <translation>تأكيد رمز PIN</translation>
    </message>
    <message>
        <source>Import CA Certificates</source>
        <translation>استيراد شهادات المراجع المصدقة</translation>
    </message>
    <message>
        <source>Back</source>
        <translation>السابق</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>موافق</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>إلغاء</translation>
    </message>
    <message>
        <source>Next</source>
        <translation>التالي</translation>
    </message>
    <message>
        <source>Initializing a Token will delete all existing data stored on it.</source>
        <translation>ستؤدي تهيئة الرمز المميز إلى حذف جميع البيانات المخزنة عليه.</translation>
    </message>
    <message>
        <source>Wipe Token</source>
        <translation>مسح الرمز المميز</translation>
    </message>
    <message>
        <source> Wiping a Token will delete all existing data stored on it.</source>
        <translation> سيؤدي مسح الرمز المميز إلى حذف جميع البيانات المخزنة عليه.</translation>
    </message>
    <message>
        <source>%1 wiped!
%2</source>
        <translation>%1 مسح الرمز المميز!
%2</translation>
    </message>
    <message>
        <source>Recycle Token</source>
        <translation>إعادة تدوير الرمز المميز</translation>
    </message>
    <message>
        <source> Recycling a Token will delete all existing data stored on it.</source>
        <translation> ستؤدي إعادة تدوير الرمز المميز إلى حذف جميع البيانات المخزنة عليه.</translation>
    </message>
    <message>
        <source>%1 recycled!
%2</source>
        <translation>%1 إعادة تدوير الرمز المميز!
%2</translation>
    </message>
    <message>
        <source>%1 initialized!
%2</source>
        <translation>%1 تهيئة الرمز المميز!
%2</translation>
    </message>
    <message>
        <source>Your token is being</source>
        <translation>يجري الآن</translation>
    </message>
    <message>
        <source>This operation may take up to 90 seconds to complete.</source>
        <translation>قد تستغرق هذه العملية حتى 90 ثانية حتى تكتمل.</translation>
    </message>
    <message>
        <source>Lable length more than maximum (32 bytes).
</source>
        <translation>طول التسمية أكبر من الحد الأقصى (32 بايت).
</translation>
    </message>
    <message>
        <source>Empty value, you must provide a label.
</source>
        <translation>القيمة فارغة، يجب إدخال تسمية.
</translation>
    </message>
    <message>
        <source>Select CA Certificates Folder (*.p7b, *.der, *.cer, *.crt)</source>
        <translation>اختر مجلد شهادات المراجع المصدقة (*.p7b, *.der, *.cer, *.crt)</translation>
    </message>
</context>
<context>
    <name>QInstallFirefoxDialog</name>
    <message>
        <source>Dialog</source>
        <translation>مربع حوار</translation>
    </message>
    <message>
        <source>Tarnwick Firefox Installer</source>
        <translation>مثبّت Tarnwick لمتصفح Firefox</translation>
    </message>
    <message>
        <source>Please select a browser from the list below and press the
Install button to start the installation of Tarnwick.</source>
        <translation>يرجى اختيار متصفح من القائمة أدناه والضغط على
زر التثبيت لبدء تثبيت Tarnwick.</translation>
    </message>
    <message>
        <source>Unable to find any Firefox or Netscape browser.

Please install a browser first and then run the
Tarnwick Firefox Installer again.</source>
        <translation>تعذّر العثور على أي متصفح Firefox أو Netscape.

يرجى تثبيت متصفح أولاً ثم تشغيل
مثبّت Tarnwick لمتصفح Firefox مرة أخرى.</translation>
    </message>
    <message>
        <source>Install</source>
        <translation>تثبيت</translation>
    </message>
    <message>
        <source>Uninstall</source>
        <translation>إزالة التثبيت</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>إغلاق</translation>
    </message>
    <message>
        <source>Failure. Browser was not found. Try to install Mozilla Firefox 32bits.</source>
        <translation>فشل. لم يتم العثور على المتصفح. حاول تثبيت Mozilla Firefox بإصدار 32 بت.</translation>
    </message>
    <message>
        <source>Installing Tarnwick in %1...</source>
        <translation>جارٍ تثبيت Tarnwick في %1...</translation>
    </message>
    <message>
        <source>Tarnwick has been sucessfully installed in %1</source>
        <translation>تم تثبيت Tarnwick بنجاح في %1</translation>
    </message>
    <message>
        <source>Success. %1</source>
        <translation>نجاح. %1</translation>
    </message>
    <message>
        <source>Tarnwick failed to install in %1 (0x%2)</source>
        <translation>فشل تثبيت Tarnwick في %1 (0x%2)</translation>
    </message>
    <message>
        <source>Failure. %1</source>
        <translation>فشل. %1</translation>
    </message>
    <message>
        <source>Removing Tarnwick from %1...</source>
        <translation>جارٍ إزالة Tarnwick من %1...</translation>
    </message>
    <message>
        <source>Tarnwick has been sucessfully uninstalled from %1</source>
        <translation>تمت إزالة Tarnwick بنجاح من %1</translation>
    </message>
    <message>
        <source>Tarnwick failed to uninstall from %1</source>
        <translation>فشلت إزالة Tarnwick من %1</translation>
    </message>
    <message>
        <source>%1 has no profile yet. Start it once, so that it makes one, then install again.</source>
        <translation>لا يملك %1 ملف تعريف بعد. شغّله مرة واحدة لينشئ ملف تعريف، ثم أعد التثبيت.</translation>
    </message>
    <message>
        <source>Folder searched: %1</source>
        <translation>المجلد الذي جرى البحث فيه: %1</translation>
    </message>
</context>
<context>
    <name>QJavaCardManager</name>
    <message>
        <source>Used %1 / Maximum %2</source>
        <translation>المستخدم %1 / الحد الأقصى %2</translation>
    </message>
</context>
<context>
    <name>QLoginDialog</name>
    <message>
        <source>Login</source>
        <translation>تسجيل الدخول</translation>
    </message>
    <message>
        <source>Login to &apos;&apos;</source>
        <translation>الدخول إلى &apos;&apos;</translation>
    </message>
    <message>
        <source>Enter PIN</source>
        <translation>أدخل رمز PIN</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>موافق</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>إلغاء</translation>
    </message>
    <message>
        <source>This is the last trial, enter the correct PIN otherwise the token will be locked.</source>
        <translation>هذه هي المحاولة الأخيرة. أدخل رمز PIN الصحيح وإلا فسيُقفل الرمز المميز.</translation>
    </message>
    <message>
        <source>Error querying the pin object (0x%1).</source>
        <translation>خطأ في الاستعلام عن كائن رمز PIN (0x%1).</translation>
    </message>
    <message>
        <source>Login to &apos;%1&apos;</source>
        <translation>الدخول إلى &apos;%1&apos;</translation>
    </message>
    <message>
        <source>The PIN has previously been entered incorrectly.
WARNING: You have only 1 attempt left!</source>
        <translation>سبق إدخال رمز PIN بشكل غير صحيح.
تحذير: لم تبقَ لك سوى محاولة واحدة!</translation>
    </message>
    <message>
        <source>The PIN has previously been entered incorrectly.
WARNING: You have only %1 attempts left!</source>
        <translation>سبق إدخال رمز PIN بشكل غير صحيح.
تحذير: عدد المحاولات المتبقية %1 فقط!</translation>
    </message>
    <message>
        <source>Login failed. PIN Incorrect (0x%1).</source>
        <translation>فشل تسجيل الدخول. رمز PIN غير صحيح (0x%1).</translation>
    </message>
    <message>
        <source>Login failed. The token is locked (0x%1).</source>
        <translation>فشل تسجيل الدخول. الرمز المميز مقفل (0x%1).</translation>
    </message>
    <message>
        <source>Login failed. The saved state of the token is invalid (0x%1).</source>
        <translation>فشل تسجيل الدخول. الحالة المحفوظة للرمز المميز غير صالحة (0x%1).</translation>
    </message>
    <message>
        <source>The token has a transport PIN, which needs to be changed first (0x%1).</source>
        <translation>يحمل الرمز المميز رمز PIN للنقل يجب تغييره أولاً (0x%1).</translation>
    </message>
    <message>
        <source>Please remove the token and insert it again (0x%1).</source>
        <translation>يرجى إزالة الرمز المميز وإدخاله مرة أخرى (0x%1).</translation>
    </message>
    <message>
        <source>Login failed (0x%1).</source>
        <translation>فشل تسجيل الدخول (0x%1).</translation>
    </message>
    <message>
        <source>The PIN is being checked.</source>
        <translation>جارٍ التحقق من رمز PIN.</translation>
    </message>
</context>
<context>
    <name>QManageLoginDialog</name>
    <message>
        <source>Manage PIN/PUK</source>
        <translation>إدارة رمز PIN/PUK</translation>
    </message>
    <message>
        <source>Unlock PIN</source>
        <translation>إلغاء قفل رمز PIN</translation>
    </message>
    <message>
        <source>Change PIN</source>
        <translation>تغيير رمز PIN</translation>
    </message>
    <message>
        <source>Change Transport PIN</source>
        <translation>تغيير رمز PIN للنقل</translation>
    </message>
    <message>
        <source>Change PUK</source>
        <translation>تغيير رمز PUK</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>موافق</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>إلغاء</translation>
    </message>
</context>
<context>
    <name>QMessageDialog</name>
    <message>
        <source>Dialog</source>
        <translation>مربع حوار</translation>
    </message>
    <message>
        <source>Information</source>
        <translation>معلومات</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>موافق</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>إلغاء</translation>
    </message>
    <message>
        <source>Save to File</source>
        <translation>حفظ في ملف</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>إغلاق</translation>
    </message>
    <message>
        <source>Question</source>
        <translation>سؤال</translation>
    </message>
    <message>
        <source>Yes</source>
        <translation>نعم</translation>
    </message>
    <message>
        <source>No</source>
        <translation>لا</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>خطأ</translation>
    </message>
    <message>
        <source>Save Error Details</source>
        <translation>حفظ تفاصيل الخطأ</translation>
    </message>
    <message>
        <source>Failed to save error. Cannot access file (0x%1).</source>
        <translation>تعذّر حفظ الخطأ. لا يمكن الوصول إلى الملف (0x%1).</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>The authentication is required!</source>
        <translation>المصادقة مطلوبة!</translation>
    </message>
    <message>
        <source>The proxy did not accept the user name and password. Please check them in the proxy settings.</source>
        <translation>لم يقبل الوكيل اسم المستخدم وكلمة المرور. يُرجى التحقق منهما في إعدادات الوكيل.</translation>
    </message>
    <message>
        <source>The server sent a reply larger than %1 MiB, which no answer of the server needs; it was refused. Please try again. If the error persists, contact your RA.</source>
        <translation>أرسل الخادم ردًا أكبر من %1 ميبيبايت، ولا تحتاج أي إجابة من الخادم إلى هذا الحجم؛ فتم رفضه. يُرجى المحاولة مرة أخرى. إذا استمر الخطأ، فاتصل بسلطة التسجيل.</translation>
    </message>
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
    <message>
        <source>An error occurred</source>
        <translation>حدث خطأ</translation>
    </message>
    <message>
        <source>Unable to start the software, missing configuration file (0x%1).
%2</source>
        <translation>تعذّر تشغيل البرنامج، ملف الإعدادات مفقود (0x%1).
%2</translation>
    </message>
    <message>
        <source>Unable to start the software, missing vendor information (0x%1).
%2</source>
        <translation>تعذّر تشغيل البرنامج، معلومات المورّد مفقودة (0x%1).
%2</translation>
    </message>
    <message>
        <source>Unable to start the software, missing theme folder (0x%1).
%2</source>
        <translation>تعذّر تشغيل البرنامج، مجلد السمة مفقود (0x%1).
%2</translation>
    </message>
    <message>
        <source>Failed to load software. %1</source>
        <translation>تعذّر تحميل البرنامج. %1</translation>
    </message>
    <message>
        <source>Unable to start the software. Missing component (0x%1).
%2</source>
        <translation>تعذّر تشغيل البرنامج. أحد المكوّنات مفقود (0x%1).
%2</translation>
    </message>
    <message>
        <source>CSP Library</source>
        <translation>مكتبة CSP</translation>
    </message>
    <message>
        <source>Common Dialogs</source>
        <translation>مربعات الحوار المشتركة</translation>
    </message>
    <message>
        <source>Java Card Handling Library</source>
        <translation>مكتبة التعامل مع Java Card</translation>
    </message>
    <message>
        <source>PKCS #11 Cryptoki Library</source>
        <translation>مكتبة PKCS #11 Cryptoki</translation>
    </message>
    <message>
        <source>PKCS #11 Library wrapper with automatic login</source>
        <translation>مغلّف مكتبة PKCS #11 مع تسجيل دخول تلقائي</translation>
    </message>
    <message>
        <source>Task Manager</source>
        <translation>مدير المهام</translation>
    </message>
    <message>
        <source>Secure Messaging Library</source>
        <translation>مكتبة المراسلة الآمنة</translation>
    </message>
    <message>
        <source>Kit Library</source>
        <translation>مكتبة Kit</translation>
    </message>
    <message>
        <source>Tarnwick Credential Provider</source>
        <translation>موفر بيانات الاعتماد Tarnwick</translation>
    </message>
    <message>
        <source>Read-write card-module (pkcs#15 compliant)</source>
        <translation>وحدة بطاقة للقراءة والكتابة (متوافقة مع pkcs#15)</translation>
    </message>
    <message>
        <source>Trusted Root CA&apos;s</source>
        <translation>جهات التصديق الجذر الموثوقة</translation>
    </message>
    <message>
        <source>Intermediate CA&apos;s</source>
        <translation>جهات التصديق الوسيطة</translation>
    </message>
    <message>
        <source>It is a folder, not a file.</source>
        <translation>إنه مجلد وليس ملفًا.</translation>
    </message>
    <message>
        <source>The file is empty.</source>
        <translation>الملف فارغ.</translation>
    </message>
    <message>
        <source>The file is not a text file.</source>
        <translation>الملف ليس ملفًا نصيًا.</translation>
    </message>
    <message>
        <source>The file holds no settings.</source>
        <translation>لا يحتوي الملف على أي إعدادات.</translation>
    </message>
    <message>
        <source>Unable to start the software, cannot read the configuration file (0x%1).
%2</source>
        <translation>تعذر تشغيل البرنامج، لا يمكن قراءة ملف الإعدادات (0x%1).
%2</translation>
    </message>
    <message>
        <source>Unable to start the software, invalid configuration file (0x%1).
%2</source>
        <translation>تعذر تشغيل البرنامج، ملف الإعدادات غير صالح (0x%1).
%2</translation>
    </message>
    <message>
        <source>The machine registry hive %1 does not exist.</source>
        <translation>خلية سجل الجهاز %1 غير موجودة.</translation>
    </message>
    <message>
        <source>The machine registry hive %1 cannot be read.</source>
        <translation>لا يمكن قراءة خلية سجل الجهاز %1.</translation>
    </message>
    <message>
        <source>The machine registry hive %1 names no installation folder: the value &quot;%2&quot; of HKEY_LOCAL_MACHINE\%3 is missing, empty or unreadable.</source>
        <translation>لا تحدد خلية سجل الجهاز %1 أي مجلد تثبيت: القيمة &quot;%2&quot; في HKEY_LOCAL_MACHINE\%3 مفقودة أو فارغة أو غير قابلة للقراءة.</translation>
    </message>
    <message>
        <source>Unknown error. Reply isn&apos;t recognized.</source>
        <translation>خطأ غير معروف. لم يُتعرّف على الرد.</translation>
    </message>
    <message>
        <source>Error in personalization. Please, contact your RA to more informations.</source>
        <translation>خطأ في التخصيص. يُرجى الاتصال بسلطة التسجيل لمزيد من المعلومات.</translation>
    </message>
    <message>
        <source>The token inserted in reader was not registered to receive the certificate.</source>
        <translation>الرمز المميز الموجود في القارئ غير مسجّل لتلقي الشهادة.</translation>
    </message>
    <message>
        <source>The certificate requested was not found. Please, contact your RA to more informations.</source>
        <translation>لم يُعثر على الشهادة المطلوبة. يُرجى الاتصال بسلطة التسجيل لمزيد من المعلومات.</translation>
    </message>
    <message>
        <source>The personalization password is not correct. Please, contact your RA to more informations.</source>
        <translation>كلمة مرور التخصيص غير صحيحة. يُرجى الاتصال بسلطة التسجيل لمزيد من المعلومات.</translation>
    </message>
    <message>
        <source>The biometric capture result is anomaly. Please, contact your RA to more informations.</source>
        <translation>نتيجة الالتقاط البيومتري غير طبيعية. يُرجى الاتصال بسلطة التسجيل لمزيد من المعلومات.</translation>
    </message>
    <message>
        <source>The issuer of the response is not valid.</source>
        <translation>جهة إصدار الرد غير صالحة.</translation>
    </message>
    <message>
        <source>Please try again. If the error persists, contact your RA.</source>
        <translation>يُرجى المحاولة مرة أخرى. إذا استمر الخطأ، فاتصل بسلطة التسجيل.</translation>
    </message>
    <message>
        <source>The server is not communicating. %1</source>
        <translation>الخادم لا يستجيب. %1</translation>
    </message>
    <message>
        <source>%1
Error code %2.</source>
        <translation>%1
رمز الخطأ %2.</translation>
    </message>
    <message>
        <source>%1
Error code %2</source>
        <translation>%1
رمز الخطأ %2</translation>
    </message>
    <message>
        <source>Unknown error.
Error code %2.</source>
        <translation>خطأ غير معروف.
رمز الخطأ %2.</translation>
    </message>
    <message>
        <source>Unknown error.
Error code %2</source>
        <translation>خطأ غير معروف.
رمز الخطأ %2</translation>
    </message>
    <message>
        <source>No certificates were received. Please try again. If the error persists, contact your RA.</source>
        <translation>لم تُستلم أي شهادات. يُرجى المحاولة مرة أخرى. إذا استمر الخطأ، فاتصل بسلطة التسجيل.</translation>
    </message>
    <message>
        <source>Connection Refused Error</source>
        <translation>خطأ: رُفض الاتصال</translation>
    </message>
    <message>
        <source>Remote Host Closed Error</source>
        <translation>خطأ: أغلق المضيف البعيد الاتصال</translation>
    </message>
    <message>
        <source>Host Not Found Error</source>
        <translation>خطأ: لم يُعثر على المضيف</translation>
    </message>
    <message>
        <source>Time out Error</source>
        <translation>خطأ: انتهت المهلة</translation>
    </message>
    <message>
        <source>Operation Canceled Error</source>
        <translation>خطأ: أُلغيت العملية</translation>
    </message>
    <message>
        <source>SSL configurations are wrong!</source>
        <translation>إعدادات SSL غير صحيحة!</translation>
    </message>
    <message>
        <source>Temporary Network Failure Error</source>
        <translation>خطأ: عطل مؤقت في الشبكة</translation>
    </message>
    <message>
        <source>Please verify if you are connected to the Internet...</source>
        <translation>يُرجى التحقق من اتصالك بالإنترنت...</translation>
    </message>
    <message>
        <source>Proxy Connection Refused Error</source>
        <translation>خطأ: رُفض الاتصال بالوكيل</translation>
    </message>
    <message>
        <source>Proxy Connection Closed Error</source>
        <translation>خطأ: أُغلق الاتصال بالوكيل</translation>
    </message>
    <message>
        <source>Proxy Not Found Error</source>
        <translation>خطأ: لم يُعثر على الوكيل</translation>
    </message>
    <message>
        <source>Proxy Time out Error</source>
        <translation>خطأ: انتهت مهلة الوكيل</translation>
    </message>
    <message>
        <source>Unknown Proxy Error</source>
        <translation>خطأ غير معروف في الوكيل</translation>
    </message>
    <message>
        <source>Content Access Denied</source>
        <translation>رُفض الوصول إلى المحتوى</translation>
    </message>
    <message>
        <source>Authentication Required Error</source>
        <translation>خطأ: المصادقة مطلوبة</translation>
    </message>
    <message>
        <source>Content ReSend Error</source>
        <translation>خطأ في إعادة إرسال المحتوى</translation>
    </message>
    <message>
        <source>Protocol Unknown Error</source>
        <translation>خطأ: بروتوكول غير معروف</translation>
    </message>
    <message>
        <source>Protocol Invalid Operation Error</source>
        <translation>خطأ: عملية غير صالحة في البروتوكول</translation>
    </message>
    <message>
        <source>Protocol Failure</source>
        <translation>فشل في البروتوكول</translation>
    </message>
    <message>
        <source>The server address &quot;%1&quot; is not an HTTPS address.</source>
        <translation>عنوان الخادم &quot;%1&quot; ليس عنوان HTTPS.</translation>
    </message>
    <message>
        <source>SSL error. %1</source>
        <translation>خطأ SSL. %1</translation>
    </message>
    <message>
        <source>Network error: %1</source>
        <translation>خطأ في الشبكة: %1</translation>
    </message>
    <message>
        <source>Common Name</source>
        <translation>الاسم الشائع</translation>
    </message>
    <message>
        <source>Organization Unit</source>
        <translation>الوحدة التنظيمية</translation>
    </message>
    <message>
        <source>Organization</source>
        <translation>المؤسسة</translation>
    </message>
    <message>
        <source>Locality</source>
        <translation>المنطقة</translation>
    </message>
    <message>
        <source>State</source>
        <translation>الولاية/المقاطعة</translation>
    </message>
    <message>
        <source>Country</source>
        <translation>البلد</translation>
    </message>
    <message>
        <source>Email</source>
        <translation>البريد الإلكتروني</translation>
    </message>
    <message>
        <source>Telehpone</source>
        <translation>الهاتف</translation>
    </message>
    <message>
        <source>Domain Component</source>
        <translation>مكوّن النطاق</translation>
    </message>
    <message>
        <source>UPN</source>
        <translation>UPN</translation>
    </message>
    <message>
        <source>Other Name</source>
        <translation>اسم آخر</translation>
    </message>
    <message>
        <source>DNS</source>
        <translation>DNS</translation>
    </message>
    <message>
        <source>X400Name</source>
        <translation>اسم X400</translation>
    </message>
    <message>
        <source>Edit Party Name</source>
        <translation>اسم الطرف</translation>
    </message>
    <message>
        <source>URI</source>
        <translation>URI</translation>
    </message>
    <message>
        <source>IP Address</source>
        <translation>عنوان IP</translation>
    </message>
    <message>
        <source>Serial Number</source>
        <translation>الرقم التسلسلي</translation>
    </message>
    <message>
        <source>Street Address</source>
        <translation>عنوان الشارع</translation>
    </message>
    <message>
        <source>Postal Code</source>
        <translation>الرمز البريدي</translation>
    </message>
    <message>
        <source>Business</source>
        <translation>فئة النشاط</translation>
    </message>
    <message>
        <source>Postal Address</source>
        <translation>العنوان البريدي</translation>
    </message>
    <message>
        <source>House ID</source>
        <translation>رقم المنزل</translation>
    </message>
    <message>
        <source>Print Value</source>
        <translation>القيمة</translation>
    </message>
    <message>
        <source>Service information</source>
        <translation>معلومات الخدمة</translation>
    </message>
    <message>
        <source>Authorization Information</source>
        <translation>معلومات التفويض</translation>
    </message>
    <message>
        <source>Ident information</source>
        <translation>معلومات الهوية</translation>
    </message>
    <message>
        <source>Policy Authority information</source>
        <translation>معلومات جهة السياسة</translation>
    </message>
    <message>
        <source>Group Name</source>
        <translation>اسم المجموعة</translation>
    </message>
    <message>
        <source>First attribute field holds</source>
        <translation>يحتوي حقل السمة الأول على</translation>
    </message>
    <message>
        <source>Holder Data</source>
        <translation>بيانات الحامل</translation>
    </message>
    <message>
        <source>Employee Number</source>
        <translation>رقم الموظف</translation>
    </message>
    <message>
        <source>CPF</source>
        <translation>CPF</translation>
    </message>
    <message>
        <source>Other</source>
        <translation>أخرى</translation>
    </message>
    <message>
        <source>Friendly Name</source>
        <translation>الاسم المألوف</translation>
    </message>
    <message>
        <source>Autonomous Attribute Certificate</source>
        <translation>شهادة سمات مستقلة</translation>
    </message>
    <message>
        <source>Content Version</source>
        <translation>إصدار المحتوى</translation>
    </message>
    <message>
        <source>The order&apos;s &quot;%1&quot; holds control characters, which no certificate may carry. If you have any questions please, contact your RA.</source>
        <translation>يحتوي الحقل «%1» في الطلب على أحرف تحكم لا يجوز أن تحملها أي شهادة. إن كانت لديك أي أسئلة، يُرجى الاتصال بسلطة التسجيل.</translation>
    </message>
    <message>
        <source>The order&apos;s &quot;%1&quot; is longer than the %2 characters a certificate allows. If you have any questions please, contact your RA.</source>
        <translation>الحقل «%1» في الطلب أطول من %2 حرفًا، وهو أقصى ما تسمح به الشهادة. إن كانت لديك أي أسئلة، يُرجى الاتصال بسلطة التسجيل.</translation>
    </message>
    <message>
        <source>It is a FIFO, not a regular file.</source>
        <translation>إنه FIFO وليس ملفًا عاديًا.</translation>
    </message>
    <message>
        <source>It is a device, not a regular file.</source>
        <translation>إنه جهاز وليس ملفًا عاديًا.</translation>
    </message>
    <message>
        <source>It is not a regular file.</source>
        <translation>إنه ليس ملفًا عاديًا.</translation>
    </message>
    <message>
        <source>The file is larger than %1.</source>
        <translation>حجم الملف أكبر من %1.</translation>
    </message>
    <message>
        <source>The file has no [%1] section.</source>
        <translation>لا يحتوي الملف على القسم [%1].</translation>
    </message>
    <message>
        <source>The file has no [section] lines: its settings lie outside any section, and the [%1] section is missing.</source>
        <translation>لا يحتوي الملف على أسطر [قسم]: إعداداته خارج أي قسم، والقسم [%1] مفقود.</translation>
    </message>
    <message>
        <source>The machine registry hive %1 is damaged.</source>
        <translation>خلية سجل الجهاز %1 تالفة.</translation>
    </message>
    <message>
        <source>It holds a key deeper than %1 levels.</source>
        <translation>تحتوي على مفتاح أعمق من %1 مستوى.</translation>
    </message>
    <message>
        <source>Unable to start the software, cannot read the vendor properties file (0x%1).
%2</source>
        <translation>تعذر تشغيل البرنامج، لا يمكن قراءة ملف خصائص المورّد (0x%1).
%2</translation>
    </message>
    <message>
        <source>Unable to start the software, cannot read the theme settings file (0x%1).
%2</source>
        <translation>تعذر تشغيل البرنامج، لا يمكن قراءة ملف إعدادات السمة (0x%1).
%2</translation>
    </message>
    <message>
        <source>Unable to start the software, invalid vendor properties file (0x%1).
%2</source>
        <translation>تعذر تشغيل البرنامج، ملف خصائص المورّد غير صالح (0x%1).
%2</translation>
    </message>
    <message>
        <source>Unable to start the software, invalid theme settings file (0x%1).
%2</source>
        <translation>تعذر تشغيل البرنامج، ملف إعدادات السمة غير صالح (0x%1).
%2</translation>
    </message>
    <message>
        <source>The proxy could not connect to the server. Please try again later. If the error persists, contact your network administrator.</source>
        <translation>تعذّر على الوكيل الاتصال بالخادم. يُرجى المحاولة مرة أخرى لاحقًا. إذا استمر الخطأ، فاتصل بمسؤول الشبكة.</translation>
    </message>
    <message>
        <source>The proxy did not open the connection to the server for this request, though it does now. Please try again.</source>
        <translation>لم يفتح الوكيل الاتصال بالخادم لهذا الطلب، مع أنه يفتحه الآن. يُرجى المحاولة مرة أخرى.</translation>
    </message>
    <message>
        <source>The connection through the proxy was closed before the server answered: the proxy or the server closed it, and the server may not have received the whole request.</source>
        <translation>أُغلق الاتصال عبر الوكيل قبل أن يجيب الخادم: أغلقه الوكيل أو الخادم، وقد لا يكون الخادم قد تلقى الطلب كاملًا.</translation>
    </message>
</context>
<context>
    <name>QOpenSSL</name>
    <message>
        <source>invalid</source>
        <translation>غير صالح</translation>
    </message>
    <message>
        <source>unsupported</source>
        <translation>غير مدعوم</translation>
    </message>
</context>
<context>
    <name>QPKCSManager</name>
    <message>
        <source>Unknown Token</source>
        <translation>رمز مميز مجهول</translation>
    </message>
    <message>
        <source>User</source>
        <translation>المستخدم</translation>
    </message>
    <message>
        <source>Dumping all objects of type &quot;%1&quot;
</source>
        <translation>تفريغ كل الكائنات من النوع &quot;%1&quot;
</translation>
    </message>
    <message>
        <source>No objects of this type were found.

</source>
        <translation>لم يُعثر على أي كائنات من هذا النوع.

</translation>
    </message>
</context>
<context>
    <name>QSelectDigitalIDDialog</name>
    <message>
        <source>Dialog</source>
        <translation>مربع حوار</translation>
    </message>
    <message>
        <source>Select Digital ID</source>
        <translation>اختر الهوية الرقمية</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>موافق</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>إلغاء</translation>
    </message>
    <message>
        <source>It was not possible get a Digital ID (0x%1).</source>
        <translation>تعذر الحصول على هوية رقمية (0x%1).</translation>
    </message>
</context>
<context>
    <name>QSelectTokenDialog</name>
    <message>
        <source>Dialog</source>
        <translation>مربع حوار</translation>
    </message>
    <message>
        <source>Select Token</source>
        <translation>اختيار الرمز المميز</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>موافق</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>إلغاء</translation>
    </message>
    <message>
        <source>Error querying the pin object (0x%1). See in information of the token the state of the PIN. If you have any questions please, contact your RA.</source>
        <translation>خطأ في الاستعلام عن كائن رمز PIN (0x%1). راجع حالة رمز PIN في معلومات الرمز المميز. إذا كانت لديك أي أسئلة، فيرجى الاتصال بسلطة التسجيل (RA).</translation>
    </message>
</context>
<context>
    <name>QShowTokenInfoDialog</name>
    <message>
        <source>Token Information</source>
        <translation>معلومات الرمز المميز</translation>
    </message>
    <message>
        <source>&amp;Save to file</source>
        <translation>&amp;حفظ في ملف</translation>
    </message>
    <message>
        <source>&amp;Close</source>
        <translation>إ&amp;غلاق</translation>
    </message>
    <message>
        <source>Blank Token</source>
        <translation>رمز مميز فارغ</translation>
    </message>
    <message>
        <source>&amp;Copy</source>
        <translation>&amp;نسخ</translation>
    </message>
    <message>
        <source>&amp;Copy all</source>
        <translation>نسخ ال&amp;كل</translation>
    </message>
    <message>
        <source>Unable to contact token.</source>
        <translation>تعذّر الاتصال بالرمز المميز.</translation>
    </message>
    <message>
        <source>Token Label</source>
        <translation>تسمية الرمز المميز</translation>
    </message>
    <message>
        <source>Token Serial Number</source>
        <translation>الرقم التسلسلي للرمز المميز</translation>
    </message>
    <message>
        <source>Token Model</source>
        <translation>طراز الرمز المميز</translation>
    </message>
    <message>
        <source>Series Completion</source>
        <translation>اكتمال السلسلة</translation>
    </message>
    <message>
        <source>No</source>
        <translation>لا</translation>
    </message>
    <message>
        <source>Yes</source>
        <translation>نعم</translation>
    </message>
    <message>
        <source>ATR</source>
        <translation>ATR</translation>
    </message>
    <message>
        <source>Applet Version</source>
        <translation>إصدار التطبيق المصغّر</translation>
    </message>
    <message>
        <source>Recycle Count</source>
        <translation>عدد مرات إعادة التدوير</translation>
    </message>
    <message>
        <source>Secure Messaging Enable</source>
        <translation>تمكين المراسلة الآمنة</translation>
    </message>
    <message>
        <source>Registry Card Type</source>
        <translation>نوع البطاقة في السجل</translation>
    </message>
    <message>
        <source>CSP</source>
        <translation>CSP</translation>
    </message>
    <message>
        <source>PIN Status</source>
        <translation>حالة رمز PIN</translation>
    </message>
    <message>
        <source>PIN Length</source>
        <translation>طول رمز PIN</translation>
    </message>
    <message>
        <source>Maximum %1 bytes, Minimum %2 bytes</source>
        <translation>الحد الأقصى %1 بايت، الحد الأدنى %2 بايت</translation>
    </message>
    <message>
        <source>PIN Timeout</source>
        <translation>مهلة رمز PIN</translation>
    </message>
    <message>
        <source>Last Pin Change</source>
        <translation>آخر تغيير لرمز PIN</translation>
    </message>
    <message>
        <source>day(s) ago</source>
        <translation>يوم (أيام) مضت</translation>
    </message>
    <message>
        <source>today</source>
        <translation>اليوم</translation>
    </message>
    <message>
        <source>PUK Status</source>
        <translation>حالة رمز PUK</translation>
    </message>
    <message>
        <source>PIN Retries (Left/Maximum)</source>
        <translation>محاولات PIN (متبقية/قصوى)</translation>
    </message>
    <message>
        <source>Public Memory</source>
        <translation>الذاكرة العامة</translation>
    </message>
    <message>
        <source>Private Memory</source>
        <translation>الذاكرة الخاصة</translation>
    </message>
    <message>
        <source>Un-Initialized</source>
        <translation>غير مهيأ</translation>
    </message>
    <message>
        <source>PIN LOCKED</source>
        <translation>رمز PIN مقفل</translation>
    </message>
    <message>
        <source>One final attempt left to enter the PIN correctly</source>
        <translation>بقيت محاولة أخيرة لإدخال رمز PIN بشكل صحيح</translation>
    </message>
    <message>
        <source>PIN has been entered incorrectly at least once</source>
        <translation>أُدخل رمز PIN بشكل خاطئ مرة واحدة على الأقل</translation>
    </message>
    <message>
        <source>PIN is still set to transport value and must be changed</source>
        <translation>لا يزال رمز PIN على قيمة النقل ويجب تغييره</translation>
    </message>
    <message>
        <source>PIN OK</source>
        <translation>رمز PIN سليم</translation>
    </message>
    <message>
        <source>One final attempt left to enter the PUK correctly</source>
        <translation>بقيت محاولة أخيرة لإدخال رمز PUK بشكل صحيح</translation>
    </message>
    <message>
        <source>PUK LOCKED</source>
        <translation>رمز PUK مقفل</translation>
    </message>
    <message>
        <source>PUK has been entered incorrectly at least once</source>
        <translation>أُدخل رمز PUK بشكل خاطئ مرة واحدة على الأقل</translation>
    </message>
    <message>
        <source>PUK OK</source>
        <translation>رمز PUK سليم</translation>
    </message>
    <message>
        <source>not available</source>
        <translation>غير متاح</translation>
    </message>
    <message>
        <source>Total &gt;= %1K bytes / %2 free bytes / %3 used bytes</source>
        <translation>الإجمالي &gt;= %1 كيلوبايت / %2 بايت حرة / %3 بايت مستخدمة</translation>
    </message>
    <message>
        <source>seconds</source>
        <translation>ثانية</translation>
    </message>
    <message>
        <source>disabled</source>
        <translation>معطّل</translation>
    </message>
    <message>
        <source>unknown</source>
        <translation>غير معروف</translation>
    </message>
    <message>
        <source>The information was copied.</source>
        <translation>تم نسخ المعلومات.</translation>
    </message>
    <message>
        <source>The entire information was copied.</source>
        <translation>تم نسخ جميع المعلومات.</translation>
    </message>
    <message>
        <source>Save Token Information</source>
        <translation>حفظ معلومات الرمز المميز</translation>
    </message>
    <message>
        <source>The file was saved sucessfully</source>
        <translation>تم حفظ الملف بنجاح</translation>
    </message>
    <message>
        <source>Failed to save. (0x%1)</source>
        <translation>تعذّر الحفظ. (0x%1)</translation>
    </message>
</context>
<context>
    <name>QVersionInfoDialog</name>
    <message>
        <source>Version Information</source>
        <translation>معلومات الإصدار</translation>
    </message>
    <message>
        <source>Product Information</source>
        <translation>معلومات المنتج</translation>
    </message>
    <message>
        <source>Product Name</source>
        <translation>اسم المنتج</translation>
    </message>
    <message>
        <source>Version</source>
        <translation>الإصدار</translation>
    </message>
    <message>
        <source>Build</source>
        <translation>رقم البناء</translation>
    </message>
    <message>
        <source>Distribution</source>
        <translation>التوزيع</translation>
    </message>
    <message>
        <source>Installed Files</source>
        <translation>الملفات المثبتة</translation>
    </message>
    <message>
        <source>Save to File</source>
        <translation>حفظ في ملف</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>إغلاق</translation>
    </message>
    <message>
        <source>Description</source>
        <translation>الوصف</translation>
    </message>
    <message>
        <source>File Name</source>
        <translation>اسم الملف</translation>
    </message>
    <message>
        <source>File Version</source>
        <translation>إصدار الملف</translation>
    </message>
    <message>
        <source>Tarnwick Desk</source>
        <translation>Tarnwick Desk</translation>
    </message>
    <message>
        <source>Product Name: %1</source>
        <translation>اسم المنتج: %1</translation>
    </message>
    <message>
        <source>Product Version: %1</source>
        <translation>إصدار المنتج: %1</translation>
    </message>
    <message>
        <source>Product Build: %1</source>
        <translation>رقم بناء المنتج: %1</translation>
    </message>
    <message>
        <source>Product Distribution: %1</source>
        <translation>توزيع المنتج: %1</translation>
    </message>
    <message>
        <source>not installed</source>
        <translation>غير مثبت</translation>
    </message>
    <message>
        <source>unknown version</source>
        <translation>إصدار غير معروف</translation>
    </message>
    <message>
        <source>Operating system: %1, %2</source>
        <translation>نظام التشغيل: %1، %2</translation>
    </message>
    <message>
        <source>Save Version information</source>
        <translation>حفظ معلومات الإصدار</translation>
    </message>
    <message>
        <source>Failed to save (0x%1).</source>
        <translation>فشل الحفظ (0x%1).</translation>
    </message>
</context>
<context>
    <name>QViewAttrCertificateDialog</name>
    <message>
        <source>Dialog</source>
        <translation>مربع حوار</translation>
    </message>
    <message>
        <source>Attribute Certificate Information</source>
        <translation>معلومات شهادة السمات</translation>
    </message>
    <message>
        <source>General Information</source>
        <translation>معلومات عامة</translation>
    </message>
    <message>
        <source>Certification Path</source>
        <translation>مسار التصديق</translation>
    </message>
    <message>
        <source>Verify</source>
        <translation>تحقق</translation>
    </message>
    <message>
        <source>Save to File</source>
        <translation>حفظ في ملف</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>إغلاق</translation>
    </message>
    <message>
        <source>Issued to</source>
        <translation>صادرة إلى</translation>
    </message>
    <message>
        <source>Issued by</source>
        <translation>صادرة عن</translation>
    </message>
    <message>
        <source>Expiration Date</source>
        <translation>تاريخ انتهاء الصلاحية</translation>
    </message>
    <message>
        <source>The information was copied.</source>
        <translation>تم نسخ المعلومات.</translation>
    </message>
    <message>
        <source>The entire information was copied.</source>
        <translation>تم نسخ جميع المعلومات.</translation>
    </message>
    <message>
        <source>The information cannot be displayed because a problem was found.</source>
        <translation>لا يمكن عرض المعلومات بسبب وجود مشكلة.</translation>
    </message>
    <message>
        <source>Version:</source>
        <translation>الإصدار:</translation>
    </message>
    <message>
        <source>Serial Number:</source>
        <translation>الرقم التسلسلي:</translation>
    </message>
    <message>
        <source>Holder Information</source>
        <translation>معلومات الحامل</translation>
    </message>
    <message>
        <source>Issuer Information</source>
        <translation>معلومات الجهة المُصدِرة</translation>
    </message>
    <message>
        <source>Valid not before:</source>
        <translation>صالحة اعتبارًا من:</translation>
    </message>
    <message>
        <source>Valid not after:</source>
        <translation>صالحة حتى:</translation>
    </message>
    <message>
        <source>&amp;Copy</source>
        <translation>&amp;نسخ</translation>
    </message>
    <message>
        <source>&amp;Copy all</source>
        <translation>نسخ ال&amp;كل</translation>
    </message>
    <message>
        <source>No Attributes present</source>
        <translation>لا توجد سمات</translation>
    </message>
    <message>
        <source>Attributes</source>
        <translation>السمات</translation>
    </message>
    <message>
        <source>Authentication</source>
        <translation>المصادقة</translation>
    </message>
    <message>
        <source>Identity Access</source>
        <translation>الوصول بالهوية</translation>
    </message>
    <message>
        <source>Charging Identity</source>
        <translation>هوية الفوترة</translation>
    </message>
    <message>
        <source>Group</source>
        <translation>المجموعة</translation>
    </message>
    <message>
        <source>Role</source>
        <translation>الدور</translation>
    </message>
    <message>
        <source>Holder Data</source>
        <translation>بيانات الحامل</translation>
    </message>
    <message>
        <source>Role Name</source>
        <translation>اسم الدور</translation>
    </message>
    <message>
        <source>Role Authority</source>
        <translation>جهة الدور</translation>
    </message>
    <message>
        <source>Extensions</source>
        <translation>الامتدادات</translation>
    </message>
    <message>
        <source>Yes</source>
        <translation>نعم</translation>
    </message>
</context>
<context>
    <name>QViewCertificateDialog</name>
    <message>
        <source>Dialog</source>
        <translation>مربع حوار</translation>
    </message>
    <message>
        <source>Certificate Information</source>
        <translation>معلومات الشهادة</translation>
    </message>
    <message>
        <source>General Information</source>
        <translation>معلومات عامة</translation>
    </message>
    <message>
        <source>Certification Path</source>
        <translation>مسار التصديق</translation>
    </message>
    <message>
        <source>Verify</source>
        <translation>تحقق</translation>
    </message>
    <message>
        <source>Save to File</source>
        <translation>حفظ في ملف</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>إغلاق</translation>
    </message>
    <message>
        <source>Issued to</source>
        <translation>صادرة إلى</translation>
    </message>
    <message>
        <source>Issued by</source>
        <translation>صادرة عن</translation>
    </message>
    <message>
        <source>Expiration Date</source>
        <translation>تاريخ الانتهاء</translation>
    </message>
    <message>
        <source>Certificate Store</source>
        <translation>مخزن الشهادات</translation>
    </message>
    <message>
        <source>Save Certificate</source>
        <translation>حفظ الشهادة</translation>
    </message>
    <message>
        <source>Failed to save (0x%1).</source>
        <translation>فشل الحفظ (0x%1).</translation>
    </message>
    <message>
        <source>Object is saved successfully.</source>
        <translation>تم حفظ الكائن بنجاح.</translation>
    </message>
    <message>
        <source>The information was copied.</source>
        <translation>تم نسخ المعلومات.</translation>
    </message>
    <message>
        <source>The entire information was copied.</source>
        <translation>تم نسخ جميع المعلومات.</translation>
    </message>
    <message>
        <source>Digital Signature</source>
        <translation>توقيع رقمي</translation>
    </message>
    <message>
        <source>Non Repudiation</source>
        <translation>عدم الإنكار</translation>
    </message>
    <message>
        <source>Key Encipherment</source>
        <translation>تشفير المفاتيح</translation>
    </message>
    <message>
        <source>Data Encipherment</source>
        <translation>تشفير البيانات</translation>
    </message>
    <message>
        <source>Key Agreement</source>
        <translation>اتفاق المفاتيح</translation>
    </message>
    <message>
        <source>Certificate Signing</source>
        <translation>توقيع الشهادات</translation>
    </message>
    <message>
        <source>CRL Signing</source>
        <translation>توقيع قوائم الإبطال</translation>
    </message>
    <message>
        <source>Encryption</source>
        <translation>التشفير</translation>
    </message>
    <message>
        <source>Server Authentication</source>
        <translation>مصادقة الخادم</translation>
    </message>
    <message>
        <source>Client Authentication</source>
        <translation>مصادقة العميل</translation>
    </message>
    <message>
        <source>Code Signing</source>
        <translation>توقيع التعليمات البرمجية</translation>
    </message>
    <message>
        <source>Secure Email</source>
        <translation>بريد إلكتروني آمن</translation>
    </message>
    <message>
        <source>IPSec Endpoint Authentication</source>
        <translation>مصادقة نقطة نهاية IPSec</translation>
    </message>
    <message>
        <source>IPSec Tunnel Authentication</source>
        <translation>مصادقة نفق IPSec</translation>
    </message>
    <message>
        <source>IPSec User Authentication</source>
        <translation>مصادقة مستخدم IPSec</translation>
    </message>
    <message>
        <source>Time Stamping</source>
        <translation>ختم الوقت</translation>
    </message>
    <message>
        <source>OCSP Authentication</source>
        <translation>مصادقة OCSP</translation>
    </message>
    <message>
        <source>Version:</source>
        <translation>الإصدار:</translation>
    </message>
    <message>
        <source>Serial Number:</source>
        <translation>الرقم التسلسلي:</translation>
    </message>
    <message>
        <source>Owner Information</source>
        <translation>معلومات صاحب الشهادة</translation>
    </message>
    <message>
        <source>Issuer Information</source>
        <translation>معلومات الجهة المُصدِرة</translation>
    </message>
    <message>
        <source>Usage</source>
        <translation>الاستخدام</translation>
    </message>
    <message>
        <source>Extended Usage</source>
        <translation>الاستخدام الموسَّع</translation>
    </message>
    <message>
        <source>Issuing date:</source>
        <translation>تاريخ الإصدار:</translation>
    </message>
    <message>
        <source>Expiration date:</source>
        <translation>تاريخ الانتهاء:</translation>
    </message>
    <message>
        <source>SHA1 Fingerprint:</source>
        <translation>بصمة SHA1:</translation>
    </message>
    <message>
        <source>MD5 Fingerprint:</source>
        <translation>بصمة MD5:</translation>
    </message>
    <message>
        <source>Public Key:</source>
        <translation>المفتاح العام:</translation>
    </message>
    <message>
        <source>The certificate has expired</source>
        <translation>انتهت صلاحية الشهادة</translation>
    </message>
    <message>
        <source>The certificate will expire today</source>
        <translation>تنتهي صلاحية الشهادة اليوم</translation>
    </message>
    <message>
        <source>The certificate will expire in %1 days</source>
        <translation>تنتهي صلاحية الشهادة خلال %1 يوم</translation>
    </message>
    <message>
        <source>Status:</source>
        <translation>الحالة:</translation>
    </message>
    <message>
        <source>&amp;Copy</source>
        <translation>&amp;نسخ</translation>
    </message>
    <message>
        <source>&amp;Copy all</source>
        <translation>نسخ ال&amp;كل</translation>
    </message>
    <message>
        <source>Failed to verifying (0x%1). 
Reason: The issuer certificate could not be found</source>
        <translation>فشل التحقق (0x%1). 
السبب: تعذّر العثور على شهادة الجهة المُصدِرة</translation>
    </message>
    <message>
        <source>Failed to verifying (0x%1). 
Reason: CRL of a certificate could not be found</source>
        <translation>فشل التحقق (0x%1). 
السبب: تعذّر العثور على قائمة إبطال الشهادات (CRL) لإحدى الشهادات</translation>
    </message>
    <message>
        <source>Failed to verifying (0x%1). 
Reason: Certificate signature could not be decrypted</source>
        <translation>فشل التحقق (0x%1). 
السبب: تعذّر فك تشفير توقيع الشهادة</translation>
    </message>
    <message>
        <source>Failed to verifying (0x%1). 
Reason: Public key in the certificate could not be read</source>
        <translation>فشل التحقق (0x%1). 
السبب: تعذّرت قراءة المفتاح العام في الشهادة</translation>
    </message>
    <message>
        <source>Failed to verifying (0x%1). 
Reason: Signature of the certificate is invalid</source>
        <translation>فشل التحقق (0x%1). 
السبب: توقيع الشهادة غير صالح</translation>
    </message>
    <message>
        <source>Failed to verifying (0x%1). 
Reason: Certificate is not yet valid: the notBefore date is after the current time</source>
        <translation>فشل التحقق (0x%1). 
السبب: الشهادة غير صالحة بعد: تاريخ notBefore يقع بعد الوقت الحالي</translation>
    </message>
    <message>
        <source>Failed to verifying (0x%1). 
Reason: Certificate has expired: that is the notAfter date is before the current time</source>
        <translation>فشل التحقق (0x%1). 
السبب: انتهت صلاحية الشهادة: تاريخ notAfter يقع قبل الوقت الحالي</translation>
    </message>
    <message>
        <source>Failed to verifying (0x%1). 
Reason: CRL is not yet valid</source>
        <translation>فشل التحقق (0x%1). 
السبب: قائمة إبطال الشهادات (CRL) غير صالحة بعد</translation>
    </message>
    <message>
        <source>Failed to verifying (0x%1). 
Reason: CRL has expired</source>
        <translation>فشل التحقق (0x%1). 
السبب: انتهت صلاحية قائمة إبطال الشهادات (CRL)</translation>
    </message>
    <message>
        <source>Failed to verifying (0x%1). 
Reason: Self signed certificate and it cannot be found in the list of trusted certificates</source>
        <translation>فشل التحقق (0x%1). 
السبب: شهادة موقّعة ذاتيًا ولا يمكن العثور عليها في قائمة الشهادات الموثوقة</translation>
    </message>
    <message>
        <source>Failed to verifying (0x%1). 
Reason: Self signed certificate in certificate chain. The certificate chain could be built up using the untrusted certificates but the root could not be found locally</source>
        <translation>فشل التحقق (0x%1). 
السبب: شهادة موقّعة ذاتيًا في سلسلة الشهادات. أمكن بناء السلسلة من الشهادات غير الموثوقة لكن تعذّر العثور على الشهادة الجذر محليًا</translation>
    </message>
    <message>
        <source>Failed to verifying (0x%1). 
Reason: Issuer certificate of a locally looked up certificate could not be found. This normally means the list of trusted certificates is not complete</source>
        <translation>فشل التحقق (0x%1). 
السبب: تعذّر العثور على شهادة الجهة المُصدِرة لشهادة بُحث عنها محليًا. يعني هذا عادةً أن قائمة الشهادات الموثوقة غير مكتملة</translation>
    </message>
    <message>
        <source>Failed to verifying (0x%1). 
Reason: No signatures could be verified because the chain contains only one certificate and it is not self signed</source>
        <translation>فشل التحقق (0x%1). 
السبب: تعذّر التحقق من أي توقيع لأن السلسلة تحتوي على شهادة واحدة فقط وهي غير موقّعة ذاتيًا</translation>
    </message>
    <message>
        <source>Failed to verifying (0x%1). 
Reason: Certificate has been revoked.</source>
        <translation>فشل التحقق (0x%1). 
السبب: تم إبطال الشهادة.</translation>
    </message>
    <message>
        <source>Failed to verifying (0x%1). 
Reason: CA certificate is invalid. Either it is not a CA or its extensions are not consistent with the supplied purpose</source>
        <translation>فشل التحقق (0x%1). 
السبب: شهادة جهة التصديق غير صالحة. إما أنها ليست جهة تصديق أو أن امتداداتها لا تتوافق مع الغرض المحدد</translation>
    </message>
    <message>
        <source>Failed to verifying (0x%1). 
Reason: Root CA is not marked as trusted for the specified purpose</source>
        <translation>فشل التحقق (0x%1). 
السبب: جهة التصديق الجذر غير معلَّمة كموثوقة للغرض المحدد</translation>
    </message>
    <message>
        <source>Failed to verifying (0x%1). 
Reason: Root CA is marked to reject the specified purpose</source>
        <translation>فشل التحقق (0x%1). 
السبب: جهة التصديق الجذر معلَّمة لرفض الغرض المحدد</translation>
    </message>
    <message>
        <source>Failed to verifying (0x%1). 
Reason: A certificate extension had an invalid value or some value inconsistent with other extensions</source>
        <translation>فشل التحقق (0x%1). 
السبب: يحتوي أحد امتدادات الشهادة على قيمة غير صالحة أو غير متوافقة مع امتدادات أخرى</translation>
    </message>
    <message>
        <source>The issuer name is invalid (0x%1).</source>
        <translation>اسم الجهة المُصدِرة غير صالح (0x%1).</translation>
    </message>
    <message>
        <source>The subject name is invalid (0x%1).</source>
        <translation>اسم صاحب الشهادة غير صالح (0x%1).</translation>
    </message>
    <message>
        <source>Invalid not before date (0x%1).</source>
        <translation>تاريخ بدء الصلاحية غير صالح (0x%1).</translation>
    </message>
    <message>
        <source>Invalid expiry date (0x%1).</source>
        <translation>تاريخ انتهاء الصلاحية غير صالح (0x%1).</translation>
    </message>
    <message>
        <source>Certificate not valid yet (0x%1).</source>
        <translation>الشهادة غير صالحة بعد (0x%1).</translation>
    </message>
    <message>
        <source>The certificate is expired (0x%1).</source>
        <translation>انتهت صلاحية الشهادة (0x%1).</translation>
    </message>
    <message>
        <source>The stack of the certificates is invalid (0x%1).</source>
        <translation>مجموعة الشهادات غير صالحة (0x%1).</translation>
    </message>
    <message>
        <source>Unable to find issuer certificate (0x%1).</source>
        <translation>تعذّر العثور على شهادة الجهة المُصدِرة (0x%1).</translation>
    </message>
    <message>
        <source>The public key of the issuer is invalid (0x%1).</source>
        <translation>المفتاح العام للجهة المُصدِرة غير صالح (0x%1).</translation>
    </message>
    <message>
        <source>The signature from certificate is invalid (0x%1).</source>
        <translation>توقيع الشهادة غير صالح (0x%1).</translation>
    </message>
    <message>
        <source>Certificate chain is invalid or incomplete (0x%1).</source>
        <translation>سلسلة الشهادات غير صالحة أو غير مكتملة (0x%1).</translation>
    </message>
    <message>
        <source>Failed to verifying (0x%1). 
Reason: The response is invalid</source>
        <translation>فشل التحقق (0x%1). 
السبب: الاستجابة غير صالحة</translation>
    </message>
    <message>
        <source>Failed to verifying (0x%1). 
Reason: The connection failed.
Verify the Internet connection and firewall/antivirus settings</source>
        <translation>فشل التحقق (0x%1). 
السبب: فشل الاتصال.
تحقق من الاتصال بالإنترنت ومن إعدادات جدار الحماية/مكافح الفيروسات</translation>
    </message>
    <message>
        <source>Failed to verifying (0x%1). 
Reason: The signature is wrong</source>
        <translation>فشل التحقق (0x%1). 
السبب: التوقيع خاطئ</translation>
    </message>
    <message>
        <source>Failed to verifying (0x%1). 
Reason: The OCSP adress is wrong</source>
        <translation>فشل التحقق (0x%1). 
السبب: عنوان OCSP خاطئ</translation>
    </message>
    <message>
        <source>Failed to verifying (0x%1). 
Reason: Out of memory</source>
        <translation>فشل التحقق (0x%1). 
السبب: نفدت الذاكرة</translation>
    </message>
    <message>
        <source>Failed to verifying (0x%1). 
Reason: Unknown error</source>
        <translation>فشل التحقق (0x%1). 
السبب: خطأ غير معروف</translation>
    </message>
    <message>
        <source>Failed to verifying (0x%1). 
Reason: Without access to verify the certificate</source>
        <translation>فشل التحقق (0x%1). 
السبب: لا توجد صلاحية للتحقق من الشهادة</translation>
    </message>
    <message>
        <source>Failed to verifying (0x%1). 
Reason: It is required a signature</source>
        <translation>فشل التحقق (0x%1). 
السبب: التوقيع مطلوب</translation>
    </message>
    <message>
        <source>Failed to verifying (0x%1). 
Reason: Unknown error, try later please</source>
        <translation>فشل التحقق (0x%1). 
السبب: خطأ غير معروف، يُرجى المحاولة لاحقًا</translation>
    </message>
    <message>
        <source>Failed to verifying (0x%1). 
Reason: An internal error occurred</source>
        <translation>فشل التحقق (0x%1). 
السبب: حدث خطأ داخلي</translation>
    </message>
    <message>
        <source>Failed to verifying (0x%1). 
Reason: The CA Certificate was not found</source>
        <translation>فشل التحقق (0x%1). 
السبب: لم يتم العثور على شهادة جهة التصديق</translation>
    </message>
    <message>
        <source>The Certificate is Good</source>
        <translation>الشهادة سليمة</translation>
    </message>
    <message>
        <source>Failed to verifying (0x%1). 
Reason: Certificate revoked</source>
        <translation>فشل التحقق (0x%1). 
السبب: الشهادة مُبطَلة</translation>
    </message>
    <message>
        <source>Failed to verifying (0x%1). 
Reason: Certificate is not recognized by OCSP</source>
        <translation>فشل التحقق (0x%1). 
السبب: الشهادة غير معروفة لدى OCSP</translation>
    </message>
    <message>
        <source>Failed to verifying (0x%1). 
Reason: The CA was not found</source>
        <translation>فشل التحقق (0x%1). 
السبب: لم يتم العثور على جهة التصديق</translation>
    </message>
    <message>
        <source>Failed to verifying (0x%1). 
Reason: The OCSP response was inconclusive</source>
        <translation>فشل التحقق (0x%1). 
السبب: كانت استجابة OCSP غير حاسمة</translation>
    </message>
    <message>
        <source>It was not possible verify the certificate, please try again (0x%1).</source>
        <translation>تعذّر التحقق من الشهادة، يُرجى المحاولة مرة أخرى (0x%1).</translation>
    </message>
    <message>
        <source>It was not possible verify the certificate, please try again.</source>
        <translation>تعذّر التحقق من الشهادة، يُرجى المحاولة مرة أخرى.</translation>
    </message>
    <message>
        <source>The certificate is being verified.</source>
        <translation>جارٍ التحقق من الشهادة.</translation>
    </message>
</context>
<context>
    <name>QWaitDialog</name>
    <message>
        <source>Dialog</source>
        <translation>مربع حوار</translation>
    </message>
</context>
<context>
    <name>QueryUnknown</name>
    <message>
        <source>Dialog</source>
        <translation>مربع حوار</translation>
    </message>
    <message>
        <source>Unknown Java Card</source>
        <translation>بطاقة Java Card غير معروفة</translation>
    </message>
    <message>
        <source>Registry key for this Java Card:</source>
        <translation>مفتاح السجل لبطاقة Java Card هذه:</translation>
    </message>
    <message>
        <source>Copy to clipboard</source>
        <translation>نسخ إلى الحافظة</translation>
    </message>
    <message>
        <source>Copy a registry settings from a Known Java Card:</source>
        <translation>نسخ إعدادات السجل من بطاقة Java Card معروفة:</translation>
    </message>
    <message>
        <source>Save Registry File</source>
        <translation>حفظ ملف السجل</translation>
    </message>
    <message>
        <source>Apply Settings</source>
        <translation>تطبيق الإعدادات</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>إلغاء</translation>
    </message>
    <message>
        <source>The text was copied sucessfully.</source>
        <translation>تم نسخ النص بنجاح.</translation>
    </message>
    <message>
        <source>The card key &apos;%1&apos; cannot name a registry key.</source>
        <translation>لا يصلح مفتاح البطاقة &apos;%1&apos; اسمًا لمفتاح في السجل.</translation>
    </message>
    <message>
        <source>The ATR of the card could not be read, so the card cannot be registered.</source>
        <translation>تعذرت قراءة ATR الخاص بالبطاقة، لذا لا يمكن تسجيل البطاقة.</translation>
    </message>
    <message>
        <source>A smart card named &apos;%1&apos; is registered already. Do you want to replace its registration with this card&apos;s ATR?</source>
        <translation>توجد بطاقة ذكية مسجلة باسم &apos;%1&apos; بالفعل. هل تريد استبدال تسجيلها بقيمة ATR لهذه البطاقة؟</translation>
    </message>
    <message>
        <source>The registry settings for &apos;%1&apos; have successfully been copied from the settings for &apos;%2&apos;.

You should now be able to initialise the token.</source>
        <translation>تم نسخ إعدادات السجل لـ &apos;%1&apos; بنجاح من إعدادات &apos;%2&apos;.

يمكنك الآن تهيئة الرمز المميز.</translation>
    </message>
    <message>
        <source>The settings hold characters that a registry file cannot store (only Latin-1 characters). Choose a name without them, or apply the settings directly.</source>
        <translation>تحتوي الإعدادات على أحرف لا يمكن حفظها في ملف سجل (أحرف Latin-1 فقط). اختر اسمًا بدونها، أو طبّق الإعدادات مباشرة.</translation>
    </message>
    <message>
        <source>Unable to save object. Cannot access file (0x%1).</source>
        <translation>تعذر حفظ الكائن. لا يمكن الوصول إلى الملف (0x%1).</translation>
    </message>
    <message>
        <source>The registry file has been written successfully</source>
        <translation>تمت كتابة ملف السجل بنجاح</translation>
    </message>
    <message>
        <source>Unable to open %1 for reading</source>
        <translation>تعذر فتح %1 للقراءة</translation>
    </message>
    <message>
        <source>Unable to write the value &apos;%1&apos; in %2 (0x%3).</source>
        <translation>تعذرت كتابة القيمة &apos;%1&apos; في %2 (0x%3).</translation>
    </message>
    <message>
        <source>Unable to open %1 for writing</source>
        <translation>تعذر فتح %1 للكتابة</translation>
    </message>
    <message>
        <source>Unable to write %1 and %2 in the registry (0x%3).</source>
        <translation>تعذرت كتابة %1 و%2 في السجل (0x%3).</translation>
    </message>
    <message>
        <source>There is not enough space on the disk.</source>
        <translation>لا توجد مساحة كافية على القرص.</translation>
    </message>
</context>
<context>
    <name>QueryUnknownMessage</name>
    <message>
        <source>Unknown ATR</source>
        <translation>ATR مجهول</translation>
    </message>
    <message>
        <source>Copy to clipboard </source>
        <translation>نسخ إلى الحافظة </translation>
    </message>
    <message>
        <source>Close</source>
        <translation>إغلاق</translation>
    </message>
    <message>
        <source>The ATR for this card is not registered correctly for use in Microsoft CryptoAPI applications. Please report this ATR and the type of card to %1. You can copy the ATR to the clipboard for use in e-mail messages by clicking &quot;Copy to clipboard&quot;.</source>
        <translation>قيمة ATR لهذه البطاقة غير مسجّلة بشكل صحيح للاستخدام في تطبيقات Microsoft CryptoAPI. يرجى الإبلاغ عن قيمة ATR هذه ونوع البطاقة إلى %1. يمكنك نسخ قيمة ATR إلى الحافظة لاستخدامها في رسائل البريد الإلكتروني بالنقر على &quot;نسخ إلى الحافظة&quot;.</translation>
    </message>
</context>
<context>
    <name>Renewal</name>
    <message>
        <source>The password of your request is now the pass phrase you have just chosen.</source>
        <translation>أصبحت كلمة مرور طلبك الآن عبارة المرور التي اخترتها للتو.</translation>
    </message>
    <message>
        <source>It was not possible get the certificate value.</source>
        <translation>تعذر الحصول على قيمة الشهادة.</translation>
    </message>
    <message>
        <source>It wasn&apos;t possible get the certificate, please try again.</source>
        <translation>تعذر الحصول على الشهادة، يرجى المحاولة مرة أخرى.</translation>
    </message>
    <message>
        <source>An error occured while signing. Please contact your RA.</source>
        <translation>حدث خطأ أثناء التوقيع. يرجى الاتصال بسلطة التسجيل.</translation>
    </message>
    <message>
        <source>Error: %1</source>
        <translation>خطأ: %1</translation>
    </message>
    <message>
        <source>It was not possible to do the signature</source>
        <translation>تعذر إجراء التوقيع</translation>
    </message>
    <message>
        <source>The Digital ID selected was not found in Windows Store (0x%1). Please contact your RA.</source>
        <translation>لم يُعثر على الهوية الرقمية المختارة في مخزن Windows (0x%1). يرجى الاتصال بسلطة التسجيل.</translation>
    </message>
    <message>
        <source>The algorithm specified is invalid (0x%1). Please contact your RA.</source>
        <translation>الخوارزمية المحددة غير صالحة (0x%1). يرجى الاتصال بسلطة التسجيل.</translation>
    </message>
    <message>
        <source>The key set of Digital ID selected was not found in Windows Store (0x%1). Please contact your RA.</source>
        <translation>لم يُعثر على مجموعة مفاتيح الهوية الرقمية المختارة في مخزن Windows (0x%1). يرجى الاتصال بسلطة التسجيل.</translation>
    </message>
    <message>
        <source>The key of Digital ID selected was not found in Windows Store, probably it is on token (0x%1). Please contact your RA.</source>
        <translation>لم يُعثر على مفتاح الهوية الرقمية المختارة في مخزن Windows، وربما يكون على الرمز المميز (0x%1). يرجى الاتصال بسلطة التسجيل.</translation>
    </message>
    <message>
        <source>The key of Digital ID selected was not found in Windows Store (0x%1). Please contact your RA.</source>
        <translation>لم يُعثر على مفتاح الهوية الرقمية المختارة في مخزن Windows (0x%1). يرجى الاتصال بسلطة التسجيل.</translation>
    </message>
    <message>
        <source>Error signing the data. The size of signature is invalid (0x%1). Please contact your RA.</source>
        <translation>خطأ في توقيع البيانات. حجم التوقيع غير صالح ‏(0x%1). يُرجى الاتصال بسلطة التسجيل.</translation>
    </message>
    <message>
        <source>Error signing the data. Crypto Api error (0x%1).</source>
        <translation>خطأ في توقيع البيانات. خطأ Crypto Api (0x%1).</translation>
    </message>
    <message>
        <source>It was not possible get the certificate value (0x%1).</source>
        <translation>تعذر الحصول على قيمة الشهادة (0x%1).</translation>
    </message>
    <message>
        <source>The key of the Digital ID selected was not found on the token. Please start the renewal again.</source>
        <translation>لم يُعثر على مفتاح الهوية الرقمية المختارة على الرمز المميز. يرجى بدء التجديد من جديد.</translation>
    </message>
    <message>
        <source>Unfortunately the Digital ID selected is on token. Please confirm if the Digital ID chosen is the correct.</source>
        <translation>للأسف، الهوية الرقمية المختارة موجودة على رمز مميز. يرجى التأكد من أن الهوية الرقمية المختارة هي الصحيحة.</translation>
    </message>
    <message>
        <source>The server sent no renewal term to sign. Please contact your RA.</source>
        <translation>لم يرسل الخادم أي وثيقة تجديد للتوقيع. يُرجى الاتصال بسلطة التسجيل.</translation>
    </message>
    <message>
        <source>Start issuing process?</source>
        <translation>هل تريد بدء عملية الإصدار؟</translation>
    </message>
    <message>
        <source>The key or certificate is invalid.</source>
        <translation>المفتاح أو الشهادة غير صالحة.</translation>
    </message>
    <message>
        <source>You did not select a token, you will have to start the whole process over again.</source>
        <translation>لم تختر رمزًا مميزًا، وسيتعين عليك بدء العملية كلها من جديد.</translation>
    </message>
    <message>
        <source>Unable to contact token.</source>
        <translation>تعذّر الاتصال بالرمز المميز.</translation>
    </message>
</context>
<context>
    <name>RootCertificateQuestion</name>
    <message>
        <source>Dialog</source>
        <translation>مربع حوار</translation>
    </message>
    <message>
        <source>Add a trusted root certificate?</source>
        <translation>هل تريد إضافة شهادة جذر موثوق بها؟</translation>
    </message>
    <message>
        <source>Thumbprint (SHA-1):</source>
        <translation>البصمة (SHA-1):</translation>
    </message>
    <message>
        <source>Name in the certificate (not checked):</source>
        <translation>الاسم الوارد في الشهادة (غير مُتحقَّق منه):</translation>
    </message>
    <message>
        <source>Compare the thumbprint with the one your RA gives you: whether the certificate really comes from the CA it names cannot be checked here. Once it is added to your trusted root certificates, every certificate that this CA issues is trusted. Do you want to add this certificate?</source>
        <translation>قارن البصمة بالبصمة التي تزوّدك بها سلطة التسجيل: لا يمكن التحقق هنا مما إذا كانت الشهادة صادرة فعلاً عن سلطة التصديق التي تحمل اسمها. بعد إضافتها إلى شهادات الجذر الموثوق بها لديك، ستكون كل شهادة تصدرها سلطة التصديق هذه موثوقاً بها. هل تريد إضافة هذه الشهادة؟</translation>
    </message>
    <message>
        <source>Yes</source>
        <translation>نعم</translation>
    </message>
    <message>
        <source>No</source>
        <translation>لا</translation>
    </message>
</context>
<context>
    <name>SEHardware</name>
    <message>
        <source>Unable to contact token.</source>
        <translation>تعذّر الاتصال بالرمز المميز.</translation>
    </message>
    <message>
        <source>Token isn&apos;t recognized.</source>
        <translation>لم يُتعرّف على الرمز المميز.</translation>
    </message>
    <message>
        <source>Token is initialized successfully.</source>
        <translation>هُيّئ الرمز المميز بنجاح.</translation>
    </message>
    <message>
        <source>Connection with Corvane was successfully.</source>
        <translation>تم الاتصال بـ Corvane بنجاح.</translation>
    </message>
</context>
<context>
    <name>SESoftware</name>
    <message>
        <source>Generating key pair...</source>
        <translation>جارٍ إنشاء زوج المفاتيح...</translation>
    </message>
    <message>
        <source>Your request is in an invalid state. If you have any questions please, contact your RA.</source>
        <translation>طلبك في حالة غير صالحة. إن كانت لديك أي أسئلة، يُرجى الاتصال بسلطة التسجيل.</translation>
    </message>
    <message>
        <source>Building P10...</source>
        <translation>جارٍ إنشاء طلب P10...</translation>
    </message>
    <message>
        <source>Get certificate...</source>
        <translation>جارٍ الحصول على الشهادة...</translation>
    </message>
</context>
<context>
    <name>SelectFolderST</name>
    <message>
        <source>Dialog</source>
        <translation>حوار</translation>
    </message>
    <message>
        <source>Select Folder</source>
        <translation>اختيار مجلد</translation>
    </message>
    <message>
        <source>Select folder to store your
pkcs12 file</source>
        <translation>اختر المجلد الذي سيُحفظ فيه
ملف pkcs12</translation>
    </message>
    <message>
        <source>P12 FIle Password</source>
        <translation>كلمة مرور ملف P12</translation>
    </message>
    <message>
        <source>Re-enter P12 File Password</source>
        <translation>أعد إدخال كلمة مرور ملف P12</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>موافق</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>إلغاء</translation>
    </message>
    <message>
        <source>Select SoftToken Folder</source>
        <translation>اختيار مجلد الملف</translation>
    </message>
    <message>
        <source>Select folder to store your pkcs12 file</source>
        <translation>اختر المجلد الذي سيُحفظ فيه ملف pkcs12</translation>
    </message>
    <message>
        <source>You don&apos;t have permissions to write in path
&apos;%1&apos;</source>
        <translation>ليست لديك صلاحية الكتابة في المسار
‏«%1»</translation>
    </message>
    <message>
        <source>The chosen folder already contains a file with the chosen name.</source>
        <translation>يحتوي المجلد المختار مسبقًا على ملف بالاسم المختار.</translation>
    </message>
    <message>
        <source>Password not equal to confirmed Password.
</source>
        <translation>كلمة المرور لا تطابق كلمة المرور المؤكَّدة.
</translation>
    </message>
    <message>
        <source>Password must have length between
%1 and %2 characters.
</source>
        <translation>يجب أن يتراوح طول كلمة المرور بين
%1 و%2 حرفًا.
</translation>
    </message>
</context>
<context>
    <name>SelfEnrollment</name>
    <message>
        <source>Dialog</source>
        <translation>مربع حوار</translation>
    </message>
    <message>
        <source>Login</source>
        <translation>تسجيل الدخول</translation>
    </message>
    <message>
        <source>Self enrollment</source>
        <translation>التسجيل الذاتي</translation>
    </message>
    <message>
        <source>Order ID</source>
        <translation>معرّف الطلب</translation>
    </message>
    <message>
        <source>Password</source>
        <translation>كلمة المرور</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>موافق</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>إلغاء</translation>
    </message>
    <message>
        <source>The Proxy configuration is active. To disable it go to the Preferences Menu.</source>
        <translation>إعدادات الوكيل مفعّلة. لتعطيلها انتقل إلى قائمة التفضيلات.</translation>
    </message>
    <message>
        <source>Renewal</source>
        <translation>التجديد</translation>
    </message>
    <message>
        <source>Login...</source>
        <translation>جارٍ تسجيل الدخول...</translation>
    </message>
    <message>
        <source>The text box is empty.</source>
        <translation>مربع النص فارغ.</translation>
    </message>
    <message>
        <source>The Request ID is too long.</source>
        <translation>معرّف الطلب طويل جدًا.</translation>
    </message>
    <message>
        <source>The format of RequestID is invalid</source>
        <translation>تنسيق معرّف الطلب غير صالح</translation>
    </message>
    <message>
        <source>The password is empty.
</source>
        <translation>كلمة المرور فارغة.
</translation>
    </message>
    <message>
        <source>The password is too long.
</source>
        <translation>كلمة المرور طويلة جدًا.
</translation>
    </message>
    <message>
        <source>Check the request id. Please try again.</source>
        <translation>تحقق من معرّف الطلب. يُرجى المحاولة مرة أخرى.</translation>
    </message>
    <message>
        <source>The key or certificate is invalid.</source>
        <translation>المفتاح أو الشهادة غير صالحة.</translation>
    </message>
</context>
<context>
    <name>ShowPersonalDataDialog</name>
    <message>
        <source>Dialog</source>
        <translation>مربع حوار</translation>
    </message>
    <message>
        <source>Personal data  -  Confirmation</source>
        <translation>البيانات الشخصية  -  تأكيد</translation>
    </message>
    <message>
        <source>Please confirm personal information above.</source>
        <translation>يُرجى تأكيد المعلومات الشخصية أعلاه.</translation>
    </message>
    <message>
        <source>Confirm</source>
        <translation>تأكيد</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>إلغاء</translation>
    </message>
    <message>
        <source>Sign</source>
        <translation>توقيع</translation>
    </message>
    <message>
        <source>Renewal Request</source>
        <translation>طلب التجديد</translation>
    </message>
    <message>
        <source>If you agree with the request data above, click on Sign button to sign and confirm the operation.</source>
        <translation>إن كنت توافق على بيانات الطلب أعلاه، انقر زر توقيع لتوقيع العملية وتأكيدها.</translation>
    </message>
    <message>
        <source>List name</source>
        <translation>اسم الحقل</translation>
    </message>
    <message>
        <source>Value</source>
        <translation>القيمة</translation>
    </message>
</context>
<context>
    <name>SignaturePolicy</name>
    <message>
        <source>The renewal signature needs the configuration value &quot;%1&quot;: the SHA-256 digest of the signature policy document as 64 hexadecimal digits.</source>
        <translation>يحتاج توقيع التجديد إلى قيمة الإعداد &quot;%1&quot;: ملخص SHA-256 لوثيقة سياسة التوقيع في صورة 64 رقمًا ست عشريًا.</translation>
    </message>
    <message>
        <source>The renewal signature needs the configuration value &quot;%1&quot;: the URL of the signature policy document in printable ASCII without blanks.</source>
        <translation>يحتاج توقيع التجديد إلى قيمة الإعداد &quot;%1&quot;: عنوان URL لوثيقة سياسة التوقيع بأحرف ASCII قابلة للطباعة ومن دون مسافات.</translation>
    </message>
</context>
<context>
    <name>TokenFlow</name>
    <message>
        <source>Unable to contact token.</source>
        <translation>تعذّر الاتصال بالرمز المميز.</translation>
    </message>
    <message>
        <source>Session failed.</source>
        <translation>فشلت الجلسة.</translation>
    </message>
</context>
<context>
    <name>TokenImportDialog</name>
    <message>
        <source>Failed to import the Certficate. Login error (0x%1).</source>
        <translation>تعذّر استيراد الشهادة. خطأ في تسجيل الدخول (0x%1).</translation>
    </message>
</context>
<context>
    <name>TokenInformation</name>
    <message>
        <source>Blank Token</source>
        <translation>رمز مميز فارغ</translation>
    </message>
</context>
</TS>
