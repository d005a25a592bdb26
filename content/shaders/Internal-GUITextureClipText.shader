// GUI text: the text colour with the font texture's alpha, blended over the screen, cut to the GUI
// clip area by the clip texture's alpha.
Shader "Hidden/Internal-GUITextureClipText" {
Properties {
	_MainTex ("Font Texture", 2D) = "white" {}
	_Color ("Text Color", Color) = (1,1,1,1)
	_GUIClipTexture ("Clip Texture", 2D) = "white" { TexGen ObjectLinear }
}
SubShader {
	Tags { "ForceSupported" = "True" }
	Lighting Off
	Blend SrcAlpha OneMinusSrcAlpha
	Cull Off ZWrite Off Fog { Mode Off } ZTest Always
	BindChannels { Bind "vertex", vertex Bind "TexCoord", texcoord }
	Pass {
		Color [_Color]
		SetTexture [_MainTex] { combine primary, primary * texture alpha }
		SetTexture [_GUIClipTexture] { combine previous, previous * texture alpha }
	}
}
Fallback Off
}
