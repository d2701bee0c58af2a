#pragma once
// The tool's texts as the user must see them, written out here on their own
// so that a change in the resource script shows up as a difference. Ids are
// numbers rather than the header's names, so a renumbering shows up too.
struct ExpectedText {
    unsigned id;
    const wchar_t* text;
};

inline const wchar_t kToolTitle[] = L"KDX-T36用ファームウェア・バージョンアップソフト";

inline const ExpectedText kExpectedTexts[] = {
    {1009,  // IDS_MESSAGE_BOX_CAPTION
     L"ファームウェア・バージョンアップソフト"
    },
    {1010,  // IDS_TOOL_TITLE
     L"KDX-T36用ファームウェア・バージョンアップソフト"
    },
    {1011,  // IDS_DESCRIPTION
     L"本ソフトは、ノタリプリンター kuvella（クヴェラ） KDX-T36のファームウェアを\r\n"
     L"バージョンアップするソフトです。"
    },
    {1101,  // IDS_NO_PRINTER
     L"プリンター（KDX-T36）が接続されていません。\r\n"
     L"パソコンとプリンターをUSBケーブルで接続し、プリンターの電源をオンにしてください。\r\n"
     L"\r\n"
     L"【注意】\r\n"
     L"同時に2台以上のプリンターをパソコンに接続しないでください。\r\n"
     L"2台以上接続された状態でアップデートを行うと、アップデートが正しく行われない恐れがあります。"
    },
    {1102,  // IDS_CHECKING
     L"プリンターファームウェアのバージョンを確認しています。\r\n"
     L"しばらくお待ちください。\r\n"
     L"\r\n"
     L"しばらくしても画面が切り替わらない場合には、プリンターの電源をオフオンして接続し直してください。"
    },
    {1103,  // IDS_UPDATE_READY
     L"ファームウェアのアップデートを開始します。\r\n"
     L"［アップデート開始］ボタンをクリックしてください。\r\n"
     L"\r\n"
     L"【注意】\r\n"
     L"アップデートには約1分かかります。\r\n"
     L"アップデート中は絶対にACアダプターおよびUSBケーブルを抜かないでください。\r\n"
     L"プリンターが起動しなくなる恐れがあります。"
    },
    {1104,  // IDS_UPDATING
     L"ファームウェアをアップデートしています．．．\r\n"
     L"\r\n"
     L"\r\n"
     L"【注意】\r\n"
     L"アップデートには約1分かかります。\r\n"
     L"アップデート中は絶対にACアダプターおよびUSBケーブルを抜かないでください。\r\n"
     L"プリンターが起動しなくなる恐れがあります。"
    },
    {1105,  // IDS_COMPLETED
     L"ファームウェアのアップデートが終了しました。\r\n"
     L"\r\n"
     L"ファームウェアの更新を有効にするには、プリンター（KDX-T36）の\r\n"
     L"ACアダプターを抜き差しする必要があります。\r\n"
     L"\r\n"
     L"プリンターの緑色のLEDが点灯しているのを確認してから、\r\n"
     L"ACアダプターを抜き差しし、電源を入れ直してください。"
    },
    {1106,  // IDS_UP_TO_DATE
     L"プリンターのファームウェアは最新です。アップデートを行う必要はありません。\r\n"
     L"［×］ボタンをクリックして、本ソフトを終了してください。"
    },
    {1107,  // IDS_UPDATE_FAILED
     L"ファームウェアのアップデートに失敗しました。\r\n"
     L"プリンターの電源およびＵＳＢケーブルを確認し、\r\n"
     L"再度接続しなおしてください。\r\n"
     L"\r\n"
     L"電源ボタンを押してもプリンターが起動できない場合には、\r\n"
     L"「修理に関するお問い合わせ窓口」にお問い合わせください。\r\n"
     L"\r\n"
    },
};
