// GUI backgrounds, images and blended textures: the texture times the vertex colour, blended over
// the screen, cut to the GUI clip area by the clip texture's alpha (its coordinates come from the
// drawn positions through the clip stack's texture matrix).
Shader "Hidden/Internal-GUITextureClip" {
Properties {
	_MainTex ("Texture", 2D) = "white" {}
	_GUIClipTexture ("Clip Texture", 2D) = "white" { TexGen ObjectLinear }
}
SubShader {
	Tags { "ForceSupported" = "True" }
	Lighting Off
	Blend SrcAlpha OneMinusSrcAlpha
	Cull Off ZWrite Off Fog { Mode Off } ZTest Always
	BindChannels { Bind "vertex", vertex Bind "color", color Bind "TexCoord", texcoord }
	Pass {
		SetTexture [_MainTex] { combine primary * texture }
		SetTexture [_GUIClipTexture] { combine previous, previous * texture alpha }
	}
}
Fallback Off
}
