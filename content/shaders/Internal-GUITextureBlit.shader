// GUI textures drawn without blending: the texture times the vertex colour, written as it is
// inside the GUI clip area; the alpha test drops what the clip texture cuts away.
Shader "Hidden/Internal-GUITextureBlit" {
Properties {
	_MainTex ("Texture", 2D) = "white" {}
	_GUIClipTexture ("Clip Texture", 2D) = "white" { TexGen ObjectLinear }
}
SubShader {
	Tags { "ForceSupported" = "True" }
	Lighting Off
	AlphaTest Greater 0.5
	Cull Off ZWrite Off Fog { Mode Off } ZTest Always
	BindChannels { Bind "vertex", vertex Bind "color", color Bind "TexCoord", texcoord }
	Pass {
		SetTexture [_MainTex] { combine primary * texture, primary }
		SetTexture [_GUIClipTexture] { combine previous, texture alpha }
	}
}
Fallback Off
}
